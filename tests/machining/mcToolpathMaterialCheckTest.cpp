/*
 * Tests CheckToolpathsAgainstMaterial, which looks at how deep each toolpath cuts and compares
 * that with the material thickness. It returns an empty message when there is nothing to report.
 * When the third argument is true it returns a request to recalculate every toolpath. Otherwise it
 * returns a warning that names each toolpath cutting past the bottom of the material. Toolpath
 * builds a two-record move list by hand, and Material builds a block of a chosen thickness.
 */
#include "machining/mcToolpathMaterialCheck.hpp"

#include "machining/mcMaterialBlock.hpp"
#include "machining/mcToolpath.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A toolpath whose moves reach down to lowestZ.
std::unique_ptr<mcToolpath> Toolpath(const char* name, float lowestZ)
{
    // There is no tool and the position data is the default, because the moves are set directly
    // and not computed from geometry.
    auto toolpath = std::make_unique<mcToolpath>(name, nullptr, mcToolpathPosData());
    // The buffer has room for exactly two records: the feed and the end marker.
    std::vector<std::uint8_t> block(2 * mcMoveRecord::kSize);
    mcMoveWriter writer(block);
    writer.Write(mcMoveRecord::kFeed, {0, 0, 5}, {10, 0, lowestZ});
    writer.Mark(mcMoveRecord::kToolpathEnd, {0, 0, 5});
    toolpath->SetMoves(*mcMoveList::FromBytes(std::move(block)));
    return toolpath;
}

mcMaterialBlock Material(double thickness)
{
    mcMaterialBlock block;
    // The block is 100 by 50 in millimetres, with Z zero on its surface, so a cut to -12.5 reaches
    // 12.5 below the top.
    block.Set(true, 100.0, 50.0, thickness, mcXYOrigin::LowerLeft, {0.0, 0.0}, true);
    return block;
}

TEST(mcToolpathMaterialCheckTest, NamesTheToolpathsThatCutThroughTheMaterial)
{
    // An empty toolpath list gives an empty message, even when the third argument asks for the
    // recalculation notice.
    EXPECT_TRUE(CheckToolpathsAgainstMaterial({}, Material(10.0), true).Empty());

    const auto shallow = Toolpath("Shallow", -5.0f);
    const auto deep = Toolpath("Deep", -12.5f);
    const auto through = Toolpath("Through", -10.0005f); // within 0.001 of the bottom: not through
    const std::vector<const mcToolpath*> toolpaths{shallow.get(), deep.get(), through.get()};

    // With the third argument true the result is the fixed recalculation notice, with ALL and MUST
    // marked strong, and no depths are listed.
    EXPECT_EQ(CheckToolpathsAgainstMaterial(toolpaths, Material(10.0), true),
              (utMessage{"Material Setup values changed ...",
                         "Changing any of these settings means that ALL toolpaths MUST be \n"
                         "recalculated to ensure correct results.",
                         {{"ALL", utMessage::Mark::Strong}, {"MUST", utMessage::Mark::Strong}}}));
    // Only Deep is listed: Shallow stops 5 above the 10 mm bottom, and Through is within the
    // tolerance. Depths are printed with one decimal.
    EXPECT_EQ(CheckToolpathsAgainstMaterial(toolpaths, Material(10.0), false),
              (utMessage{"WARNING - Tool will cut through material",
                         "The tool cutting depth will exceed the material thickness of 10.0 mm\n"
                         "for the following toolpath(s)....\n\n"
                         "Deep cuts to a depth of 12.5 mm"
                         "\n\nIf you do not recalculate these toolpaths you risk damaging your machine bed.",
                         {{"Deep", utMessage::Mark::Alert}}}));
    // At 20 mm thickness no toolpath reaches the bottom.
    EXPECT_TRUE(CheckToolpathsAgainstMaterial(toolpaths, Material(20.0), false).Empty());

    // Several toolpaths through the material are listed one per line.
    const utMessage thin = CheckToolpathsAgainstMaterial(toolpaths, Material(4.0), false);
    // At 4 mm all three cut through and are listed in input order. Through's 10.0005 prints as
    // 10.0.
    EXPECT_NE(thin.body.find("Shallow cuts to a depth of 5.0 mm\n"
                             "Deep cuts to a depth of 12.5 mm\n"
                             "Through cuts to a depth of 10.0 mm"),
              std::string::npos)
        << thin.body;
    // Each listed toolpath name gets its own mark.
    EXPECT_EQ(thin.marked.size(), 3u);
}

} // namespace
