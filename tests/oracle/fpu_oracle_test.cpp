// The hardware number path of the host and the simulated PC, against the
// compiler's own arithmetic and libc, and against the software path: the
// two paths the core chooses between must give the same bits.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>

#include "platform/services.h"
#include "runtime/number/softfloat.h"

namespace {

// Goes through memcpy because reading an integer through a float pointer would break strict
// aliasing. F and the two B overloads let the tests compare bits, so +0 and -0 count as different
// results.
float F(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
std::uint32_t B(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
std::uint64_t B(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

// Bit patterns with every exponent, and a bias towards zeros, infinities,
// denormals and whole numbers.
std::uint32_t Draw(std::mt19937& rng) {
    std::uint32_t r = static_cast<std::uint32_t>(rng());
    switch (r % 8) {
        case 0: return r & 0x807FFFFF;                         // zero or denormal
        case 1: return (r & 0x80000000) | 0x7F800000;          // infinity
        case 2: return B(static_cast<float>(static_cast<int>(rng() % 512) - 256));
        default: return static_cast<std::uint32_t>(rng());  // any pattern, NaNs among them
    }
}

// Per test. One operand in eight is a forced infinity, so about 62,000 pairs in the addition test
// have two, half of them with opposite signs, whose sum is NaN.
constexpr int Draws = 4'000'000;

TEST(FpuOracle, AdditionAgreesWithTheCompilerAndTheSoftwarePath) {
    std::mt19937 rng(1);
    for (int i = 0; i < Draws; ++i) {
        std::uint32_t a = Draw(rng), b = Draw(rng);
        std::uint32_t hw = fpu::SingleAdd(a, b);
        // volatile makes the compiler load both operands at run time.
        volatile float x = F(a), y = F(b);
        float sum = x + y;
        std::uint8_t flags = 0;
        std::uint32_t sw = soft::SingleAdd(a, b, &flags);
        // Addition commutes for the compiler, so with two NaN operands either payload may survive.
        // Its NaN is therefore checked only as a NaN, while the two paths must still match bit for
        // bit.
        if (std::isnan(sum)) {
            ASSERT_TRUE(std::isnan(F(hw))) << std::hex << a << " " << b;
            ASSERT_EQ(hw, sw) << std::hex << a << " " << b;
        } else {
            ASSERT_EQ(hw, B(sum)) << std::hex << a << " " << b;
            ASSERT_EQ(hw, sw) << std::hex << a << " " << b;
        }
    }
}

TEST(FpuOracle, EqualityAgreesWithTheCompilerAndTheSoftwarePath) {
    std::mt19937 rng(2);
    for (int i = 0; i < Draws; ++i) {
        // Every third pair is related: b equals a when i is even and is a with its sign flipped
        // when i is odd. This brings up +0 against -0, which are equal, and a NaN against itself,
        // which is not.
        std::uint32_t a = Draw(rng), b = i % 3 ? Draw(rng) : a ^ (i % 2 ? 0x80000000u : 0u);
        std::uint8_t flags = 0;
        volatile float x = F(a), y = F(b);
        ASSERT_EQ(fpu::SingleEqual(a, b), x == y) << std::hex << a << " " << b;
        ASSERT_EQ(fpu::SingleEqual(a, b), soft::SingleEqual(a, b, &flags)) << std::hex << a << " " << b;
    }
}

TEST(FpuOracle, ConversionsAgreeWithLibcAndTheSoftwarePath) {
    std::mt19937 rng(3);
    for (int i = 0; i < Draws; ++i) {
        std::uint32_t a = Draw(rng);
        std::uint8_t flags = 0;
        float f = F(a);
        // Outside this range lrintf has no 32-bit answer to compare with, so NaNs, infinities and
        // large values are checked only against the software path below.
        if (std::isfinite(f) && std::fabs(f) < 2147483648.0f) {
            ASSERT_EQ(fpu::SingleToInt32(a), static_cast<std::int32_t>(std::lrintf(f))) << std::hex << a;
        }
        ASSERT_EQ(fpu::SingleToInt32(a), soft::SingleToInt32(a, &flags)) << std::hex << a;
        std::int32_t n = static_cast<std::int32_t>(rng());
        // Odd rounds shrink n by 0 to 30 bits, keeping its sign, so small integers that convert
        // exactly turn up beside large ones that need rounding.
        if (i % 2) n >>= rng() % 31;
        ASSERT_EQ(fpu::Int32ToSingle(n), B(static_cast<float>(n))) << n;
        ASSERT_EQ(fpu::Int32ToSingle(n), soft::Int32ToSingle(n, &flags)) << n;
        ASSERT_EQ(fpu::SingleToDouble(a), soft::SingleToDouble(a, &flags)) << std::hex << a;
        if (!std::isnan(f)) {
            ASSERT_EQ(fpu::SingleToDouble(a), B(static_cast<double>(f))) << std::hex << a;
        }
        // Singles have 254 normal exponents against 2048 exponent fields here, so about one draw
        // in eight narrows to a normal single. Most others end as zero or infinity.
        std::uint64_t d = static_cast<std::uint64_t>(rng()) << 32 | rng();
        double dv;
        std::memcpy(&dv, &d, 8);
        ASSERT_EQ(fpu::DoubleToSingle(d), soft::DoubleToSingle(d, &flags)) << std::hex << d;
        if (!std::isnan(dv)) {
            ASSERT_EQ(fpu::DoubleToSingle(d), B(static_cast<float>(dv))) << std::hex << d;
        }
    }
}

// Every pair of the special patterns, in both orders: the NaN a sum keeps
// (signalling or quiet, either sign, either place), the NaN an invalid sum
// gives, the edges of the int32 range, narrowing at the edges of overflow
// and underflow, where CPUs other than x86 choose differently.
TEST(FpuOracle, SpecialValuesGiveTheSoftwarePathsBits) {
    const std::uint32_t singles[] = {
        0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00800000, 0x3F800000, 0xBF000000, 0x3F000000,
        0x3FC00000, 0x4B000000, 0x4EFFFFFF, 0x4F000000, 0xCF000000, 0xCF000001, 0x7F7FFFFF, 0xFF7FFFFF,
        0x7F800000, 0xFF800000, 0x7F800001, 0xFF812345, 0x7FBFFFFF, 0x7FC00000, 0xFFC00000, 0x7FC54321,
        0xFFFFFFFF};
    const std::uint64_t doubles[] = {
        0x47EFFFFFEFFFFFFF, 0x47EFFFFFF0000000, 0x47F0000000000000, 0xC7EFFFFFF0000000, 0x36A0000000000000,
        0x3690000000000000, 0x3690000000000001, 0x380FFFFFF0000000, 0x7FF0000000000000, 0x7FF0000000000001,
        0xFFF4000000000000, 0x7FF8000000000000, 0xFFFFFFFFFFFFFFFF, 0x7FF00000E0000000, 0x41DFFFFFFFE00000};
    std::uint8_t flags = 0;
    for (std::uint32_t a : singles) {
        for (std::uint32_t b : singles) {
            ASSERT_EQ(fpu::SingleAdd(a, b), soft::SingleAdd(a, b, &flags)) << std::hex << a << " + " << b;
            ASSERT_EQ(fpu::SingleEqual(a, b), soft::SingleEqual(a, b, &flags)) << std::hex << a << " = " << b;
        }
        ASSERT_EQ(fpu::SingleToInt32(a), soft::SingleToInt32(a, &flags)) << std::hex << a;
        ASSERT_EQ(fpu::SingleToDouble(a), soft::SingleToDouble(a, &flags)) << std::hex << a;
        ASSERT_EQ(fpu::DoubleToSingle(fpu::SingleToDouble(a)), soft::DoubleToSingle(soft::SingleToDouble(a, &flags), &flags))
            << std::hex << a;
    }
    for (std::uint64_t d : doubles) ASSERT_EQ(fpu::DoubleToSingle(d), soft::DoubleToSingle(d, &flags)) << std::hex << d;
    for (std::int32_t n : {INT32_MIN, INT32_MIN + 1, -16777217, 16777217, 16777219, 2147483520, INT32_MAX})
        ASSERT_EQ(fpu::Int32ToSingle(n), soft::Int32ToSingle(n, &flags)) << n;
}

}  // namespace
