#include "util/utFastSqrt.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <latch>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr double kRelativeTolerance = 1.0 / 32768; // 2^-15

double RelativeError(float value)
{
    const double exact = std::sqrt(static_cast<double>(value));
    return std::fabs(static_cast<double>(utFastSqrt(value)) - exact) / exact;
}

// From several threads at once, each taking its share of the normal numbers.
TEST(FastSqrt, FirstUseFromSeveralThreadsAtOnce)
{
    constexpr unsigned kThreads = 4;
    constexpr std::uint32_t kStride = 1009;
    constexpr std::uint32_t kFirstNormal = 0x00800000;
    constexpr std::uint32_t kLargestFinite = 0x7F7FFFFF;

    std::latch start(kThreads);
    std::vector<double> worst(kThreads, 0.0);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (std::uint32_t bits = kFirstNormal + t * kStride; bits <= kLargestFinite - kThreads * kStride;
                 bits += kThreads * kStride) {
                const double error = RelativeError(std::bit_cast<float>(bits));
                if (!(error < worst[t])) // also keeps a NaN
                    worst[t] = error;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (unsigned t = 0; t < kThreads; ++t)
        EXPECT_LT(worst[t], kRelativeTolerance) << "thread " << t;
}

TEST(FastSqrt, SimpleValues)
{
    EXPECT_EQ(utFastSqrt(0.0f), 0.0f);
    EXPECT_EQ(utFastSqrt(4.0f), 2.0f);
    EXPECT_EQ(utFastSqrt(1.0f), 1.0f);
    EXPECT_EQ(utFastSqrt(0.25f), 0.5f);
    EXPECT_NEAR(utFastSqrt(2.0f), 1.41421356, 1.5e-5);
    EXPECT_NEAR(utFastSqrt(10.0f), 3.16227766, 3.2e-5);
}

TEST(FastSqrt, ZerosAndSubnormalsAreExact)
{
    EXPECT_EQ(utFastSqrt(-0.0f), 0.0f);
    const float subnormals[] = {std::numeric_limits<float>::denorm_min(), 3e-45f, 1e-40f,
                                std::nextafter(std::numeric_limits<float>::min(), 0.0f)};
    for (float value : subnormals)
        EXPECT_EQ(utFastSqrt(value), std::sqrt(value)) << value;
}

// With the 8 ignored bits clear the table entry is the correctly rounded root, and scaling by a
// power of two is exact: the result must equal std::sqrt bit for bit, for odd and even exponents
// on both sides of 1.
TEST(FastSqrt, ExactWhenTheIgnoredBitsAreClear)
{
    const std::uint32_t exponents[] = {1, 2, 63, 64, 126, 127, 128, 129, 200, 253, 254};
    for (std::uint32_t exponent : exponents)
        for (std::uint32_t k = 0; k < 32768; ++k) {
            const float value = std::bit_cast<float>((exponent << 23) | (k << 8));
            ASSERT_EQ(utFastSqrt(value), std::sqrt(value)) << "exponent " << exponent << " k " << k;
        }
}

TEST(FastSqrt, IgnoresTheLowEightMantissaBits)
{
    for (std::uint32_t high : {0x3F800000u, 0x40123400u, 0x2A7FFF00u, 0x5C000100u}) {
        const float truncated = std::bit_cast<float>(high);
        for (std::uint32_t low : {0x01u, 0x80u, 0xFFu})
            EXPECT_EQ(utFastSqrt(std::bit_cast<float>(high | low)), utFastSqrt(truncated)) << std::hex << high;
    }
}

// The table-driven root this function replaced, which the preview simulation was first written
// with: a 65,536-entry table of root mantissas indexed by the lowest exponent bit and the top 15
// mantissa bits, and the halved exponent. Kept as the independent model the one-instruction form
// must match bit for bit.
class TableSqrt {
public:
    TableSqrt()
    {
        const auto rootMantissa = [](std::uint32_t bits) {
            return std::bit_cast<std::uint32_t>(std::sqrt(std::bit_cast<float>(bits))) & kMantissaMask;
        };
        for (std::uint32_t k = 0; k < kHalfTable; ++k) {
            m_mantissas[k] = rootMantissa(kTwoBits + (k << 8));
            m_mantissas[kHalfTable + k] = rootMantissa(kOneBits + (k << 8));
        }
    }

    float operator()(float value) const
    {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
        if ((bits & kExponentMask) == 0)
            return std::sqrt(value);
        const std::int32_t unbiased = std::bit_cast<std::int32_t>(bits - kOneBits);
        const std::uint32_t exponent = (std::bit_cast<std::uint32_t>(unbiased >> 1) + kOneBits) & kExponentMask;
        return std::bit_cast<float>(m_mantissas[(bits >> 8) & 0xFFFF] | exponent);
    }

private:
    static constexpr std::uint32_t kOneBits = 0x3F800000;
    static constexpr std::uint32_t kTwoBits = 0x40000000;
    static constexpr std::uint32_t kExponentMask = 0x7F800000;
    static constexpr std::uint32_t kMantissaMask = 0x007FFFFF;
    static constexpr std::uint32_t kHalfTable = 32768;
    std::array<std::uint32_t, 2 * kHalfTable> m_mantissas{};
};

// Every non-negative finite float in the optimised build. The sanitised debug build would take
// minutes, so there it takes every zero and subnormal, and every normal number with its low 8
// mantissa bits at six patterns: all combinations of exponent and upper mantissa bits, which is all
// that the table reads.
TEST(FastSqrt, MatchesTheTableDrivenRootForEveryNonNegativeFiniteFloat)
{
    const TableSqrt table;
    constexpr std::uint32_t kLargestFinite = 0x7F7FFFFF;
    std::uint64_t checked = 0;
    const auto check = [&](std::uint32_t bits) {
        const float value = std::bit_cast<float>(bits);
        ++checked;
        if (std::bit_cast<std::uint32_t>(utFastSqrt(value)) != std::bit_cast<std::uint32_t>(table(value))) {
            ADD_FAILURE() << std::hex << "input bits 0x" << bits << ": 0x" << std::bit_cast<std::uint32_t>(utFastSqrt(value))
                          << " instead of 0x" << std::bit_cast<std::uint32_t>(table(value));
            return false;
        }
        return true;
    };
#if defined(NDEBUG)
    for (std::uint32_t bits = 0; bits <= kLargestFinite; ++bits)
        if (!check(bits))
            return;
    EXPECT_EQ(checked, std::uint64_t{kLargestFinite} + 1);
#else
    constexpr std::uint32_t kFirstNormal = 0x00800000;
    for (std::uint32_t bits = 0; bits < kFirstNormal; ++bits)
        if (!check(bits))
            return;
    for (std::uint32_t high = kFirstNormal; high <= kLargestFinite; high += 0x100)
        for (const std::uint32_t low : {0x00u, 0x01u, 0x7Fu, 0x80u, 0xFEu, 0xFFu})
            if (!check(high | low))
                return;
    EXPECT_EQ(checked, std::uint64_t{kFirstNormal} + 6 * std::uint64_t{(kLargestFinite + 1 - kFirstNormal) / 0x100});
#endif
}

} // namespace
