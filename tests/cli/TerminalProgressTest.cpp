/*
 * Checks TerminalProgress::Line against exact lines for several terminal widths. Each line is a
 * label, a bracketed bar of '#' and spaces, and a right-aligned percentage, always kept shorter
 * than the terminal. The bar is at most 40 cells; at 80 columns and 50%, it is 20 filled and 20
 * empty. At 50 columns, the 24-character label, two brackets, two spaces, a 4-character percentage
 * and a 17-cell bar make 49 characters, and 25% of 17 fills 4 cells. When there is too little
 * room, the bar is dropped, then the label is cut. For example, at 20 columns "Calculating th"
 * plus "   7%" is 19 characters.
 */
#include "cli/TerminalProgress.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TerminalProgress, TheLineNeverWrapsAndKeepsThePercentage)
{
    const struct {
        int columns;
        const char* label;
        int position;
        // This is the exact expected text for each case, including the padding before the
        // percentage.
        const char* line;
    } cases[] = {
        {80, "Calculating the toolpath", 50, "Calculating the toolpath [####################                    ]  50%"},
        {200, "Simulating the cut", 100, "Simulating the cut [########################################] 100%"},
        // The bar shrinks with the terminal, then goes, then the label's end goes.
        {50, "Calculating the toolpath", 25, "Calculating the toolpath [####             ]  25%"},
        {40, "Calculating the toolpath", 7, "Calculating the toolpath   7%"},
        {20, "Calculating the toolpath", 7, "Calculating th   7%"},
        {4, "Calculating the toolpath", 7, " 7%"},
        {0, "Calculating the toolpath", 7, ""},
        // Positions outside 0 to 100 are shown at the nearest end.
        {80, "Simulating the cut", 140, "Simulating the cut [########################################] 100%"},
    };
    for (const auto& c : cases) {
        const std::string line = TerminalProgress::Line(c.label, c.position, c.columns);
        EXPECT_EQ(line, c.line) << c.columns << " columns";
        // The line must stay under the column count so the cursor never wraps. The max with 1
        // means 0 columns demands an empty line.
        EXPECT_LT(static_cast<int>(line.size()), std::max(c.columns, 1));
    }
}

} // namespace
