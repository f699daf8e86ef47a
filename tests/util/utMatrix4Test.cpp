#include "util/utMatrix4.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(Matrix4, StartsUnset)
{
    const utMatrix4 m;
    for (std::size_t i = 0; i < 4; ++i)
        for (double value : m.Row(i))
            EXPECT_TRUE(IsUnset(value));
}

TEST(Matrix4, FillsByRowsOrByColumns)
{
    std::array<float, 16> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i);

    const utMatrix4 byRows(values, utMatrix4::Layout::ByRows);
    const utMatrix4 byColumns(values, utMatrix4::Layout::ByColumns);
    EXPECT_EQ(byRows.Row(1), (utMatrix4::Row4{4, 5, 6, 7}));
    EXPECT_EQ(byColumns.Row(1), (utMatrix4::Row4{1, 5, 9, 13}));
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j) {
            EXPECT_EQ(byRows.At(i, j), static_cast<double>(4 * i + j));
            EXPECT_EQ(byColumns.At(i, j), byRows.At(j, i));
        }
}

TEST(Matrix4, KeepsTheFloatValuesExactly)
{
    std::array<float, 16> values{};
    values[6] = 0.1f;
    const utMatrix4 m(values, utMatrix4::Layout::ByRows);
    EXPECT_EQ(m.At(1, 2), static_cast<double>(0.1f));
}

} // namespace
