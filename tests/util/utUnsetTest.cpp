#include "util/utUnset.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Unset, MatchesOnlyTheLargestFiniteDouble)
{
    EXPECT_TRUE(IsUnset(std::numeric_limits<double>::max()));

    const double others[] = {
        std::nextafter(UNSET, 0.0),
        -UNSET,
        std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        0.0,
        1.0,
    };
    for (double value : others)
        EXPECT_FALSE(IsUnset(value)) << value;
}

} // namespace
