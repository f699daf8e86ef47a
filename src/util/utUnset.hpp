#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>

// The largest finite double marks a missing coordinate and an empty box.
inline constexpr double UNSET = DBL_MAX;

// True exactly when `value` holds the bit pattern of UNSET.
constexpr bool IsUnset(double value)
{
    return std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(UNSET);
}
