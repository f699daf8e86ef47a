#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// Approximate square root of a non-negative finite float, relative error below about 2^-16: the
// correctly rounded root of the value with the low 8 mantissa bits of a normal number cleared (zeros
// and subnormals are taken as they are). One masking and one root instruction.
inline float utFastSqrt(float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t kept = (bits & 0x7F800000u) != 0 ? bits & ~std::uint32_t{0xFF} : bits;
    return std::sqrt(std::bit_cast<float>(kept));
}
