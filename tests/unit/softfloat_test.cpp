// The software floating-point path against the host's SSE unit: every
// operation the weekday makes on whole numbers, and the special values (on
// x86: elsewhere the hardware number path is the software path's oracle).
#include "runtime/number/softfloat.h"
#include "tests/support/sse_reference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <string>

#if KAV_HOST_SSE

namespace {

using namespace sse;

// Two values spell alike exactly when they are equal, so comparing these strings is as strict as
// comparing the numbers, and a failure prints bit patterns. The longest text, 0x with 16 digits
// and the closing zero, takes 19 of the 24 bytes.
std::string Hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

// One operation compared with the host: result bits and flags.
template <typename T>
void ExpectSameAsHost(const char* operation, const std::string& operands, T softValue,
                      std::uint8_t softFlags, Hardware<T> host) {
    // T is deduced from both softValue and host, so a caller must bring the two results to one
    // type first. Bits are compared, not floating-point values, so a wrong zero sign or NaN
    // payload fails too.
    EXPECT_EQ(Hex(static_cast<std::uint64_t>(softValue)), Hex(static_cast<std::uint64_t>(host.value)))
        << operation << "(" << operands << ") result";
    // A separate EXPECT, so that a wrong result does not hide wrong flags: both are reported for
    // the same operands.
    EXPECT_EQ(Hex(softFlags), Hex(host.flags)) << operation << "(" << operands << ") flags";
}

// The flag byte starts at zero because SingleAdd adds to what it finds there; a flag left from an
// earlier sum would look like a difference from the host.
void CheckAdd(std::uint32_t a, std::uint32_t b) {
    std::uint8_t flags = 0;
    std::uint32_t r = soft::SingleAdd(a, b, &flags);
    ExpectSameAsHost("SingleAdd", Hex(a) + ", " + Hex(b), r, flags, HostAdd(a, b));
}

// The bool result goes through the same comparison as the number results, as 0x0 or 0x1. Operand
// order is kept, so callers that want both orders call twice.
void CheckEqual(std::uint32_t a, std::uint32_t b) {
    std::uint8_t flags = 0;
    bool r = soft::SingleEqual(a, b, &flags);
    ExpectSameAsHost("SingleEqual", Hex(a) + ", " + Hex(b), r, flags, HostEqual(a, b));
}

void CheckToInt32(std::uint32_t a) {
    std::uint8_t flags = 0;
    std::int32_t r = soft::SingleToInt32(a, &flags);
    Hardware<std::int32_t> host = HostToInt32(a);
    // Both results become unsigned before they are widened to 64 bits. Otherwise -2 would be
    // sign-extended and shown as 0xfffffffffffffffe rather than 0xfffffffe.
    ExpectSameAsHost("SingleToInt32", Hex(a), static_cast<std::uint32_t>(r), flags,
                     Hardware<std::uint32_t>{static_cast<std::uint32_t>(host.value), host.flags});
}

// The operand is an integer, so it is reported in decimal; the result is still compared as the
// bits of a single.
void CheckToSingle(std::int32_t a) {
    std::uint8_t flags = 0;
    std::uint32_t r = soft::Int32ToSingle(a, &flags);
    ExpectSameAsHost("Int32ToSingle", std::to_string(a), r, flags, HostToSingle(a));
}

void CheckSingleToDouble(std::uint32_t a) {
    std::uint8_t flags = 0;
    std::uint64_t r = soft::SingleToDouble(a, &flags);
    ExpectSameAsHost("SingleToDouble", Hex(a), r, flags, HostSingleToDouble(a));
}

// The operand keeps all 64 bits, since the lowest ones decide cases just beside a tie.
void CheckDoubleToSingle(std::uint64_t a) {
    std::uint8_t flags = 0;
    std::uint32_t r = soft::DoubleToSingle(a, &flags);
    ExpectSameAsHost("DoubleToSingle", Hex(a), r, flags, HostDoubleToSingle(a));
}

// Copies the representation without converting the number, so -0.0f gives 0x80000000, which a
// floating-point compare could not tell from +0.
std::uint32_t SingleBits(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint64_t DoubleBits(double d) { return std::bit_cast<std::uint64_t>(d); }

// Named bit patterns of the special classes.
constexpr std::uint32_t PlusZero = 0x00000000, MinusZero = 0x80000000;
// Exponent bits all ones with a zero fraction; any other fraction under that exponent is a NaN.
constexpr std::uint32_t PlusInf = 0x7F800000, MinusInf = 0xFF800000;
// Bit 22, the top fraction bit, marks a NaN as quiet. The bits below it are the payload, which
// tests use to see which operand's NaN came through.
constexpr std::uint32_t QuietNaN = 0x7FC00001, MinusQuietNaN = 0xFFC12345;
// Bit 22 is clear and the rest of the fraction is not zero. Quieting sets that bit and keeps the
// payload: 0xFFA00000 becomes 0xFFE00000.
constexpr std::uint32_t SignallingNaN = 0x7F800001, MinusSignallingNaN = 0xFFA00000;
// The NaN that SSE itself produces for an invalid operation without a NaN operand, such as
// infinity minus infinity.
constexpr std::uint32_t Indefinite = 0xFFC00000;
// The ends of the normal range: MaxFinite is 2^128 - 2^104, MinNormal is 2^-126.
constexpr std::uint32_t MaxFinite = 0x7F7FFFFF, MinNormal = 0x00800000;
// The ends of the denormal range, 2^-149 and one such step below MinNormal. Adding the two
// therefore gives exactly MinNormal.
constexpr std::uint32_t MinDenormal = 0x00000001, MaxDenormal = 0x007FFFFF;

// All 65536 ordered pairs, so both operand orders are covered. The largest sum, 510, is far below
// 2^24, up to which a single holds whole numbers exactly.
TEST(SoftFloatWeekday, AddsEveryPairOfWholeNumbersUpTo255) {
    for (int i = 0; i <= 255; ++i) {
        for (int j = 0; j <= 255; ++j) {
            std::uint32_t a = SingleBits(static_cast<float>(i)), b = SingleBits(static_cast<float>(j));
            std::uint8_t flags = 0;
            std::uint32_t sum = soft::SingleAdd(a, b, &flags);
            // The weekday's sums must be exact: the whole number i + j, no flag.
            ASSERT_EQ(sum, SingleBits(static_cast<float>(i + j))) << i << " + " << j;
            ASSERT_EQ(flags, 0) << i << " + " << j;
            // The checks above use the known sum; this one asks the host's SSE unit as well, so an
            // error in either expectation shows up.
            CheckAdd(a, b);
        }
    }
}

TEST(SoftFloatWeekday, ComparesEveryFieldWithEveryMonthAndWeekday) {
    for (int i = 0; i <= 255; ++i) {
        // One loop over 0 to 12 covers both ranges, 256 * 13 pairs in all.
        for (int month = 0; month <= 12; ++month) {  // 1..12 for the key, 0..6 for the day
            std::uint32_t a = SingleBits(static_cast<float>(i)), b = SingleBits(static_cast<float>(month));
            std::uint8_t flags = 0;
            ASSERT_EQ(soft::SingleEqual(a, b, &flags), i == month) << i << " == " << month;
            ASSERT_EQ(flags, 0);
            CheckEqual(a, b);
            // Equality must not depend on the operand order, so the host is asked both ways.
            CheckEqual(b, a);
        }
    }
}

TEST(SoftFloatWeekday, ConvertsEveryWholeNumberUpTo255BothWays) {
    for (int i = 0; i <= 255; ++i) {
        // One flag byte runs through the four conversions below. As flags accumulate, the single
        // check for zero at the end covers them all.
        std::uint8_t flags = 0;
        // For i = 255 the single is 0x437F0000 and the double 0x406FE00000000000. Both hold the
        // number exactly, so the way back must give the same bits.
        std::uint32_t single = soft::Int32ToSingle(i, &flags);
        ASSERT_EQ(single, SingleBits(static_cast<float>(i))) << i;
        ASSERT_EQ(soft::SingleToInt32(single, &flags), i);
        std::uint64_t wide = soft::SingleToDouble(single, &flags);
        ASSERT_EQ(wide, DoubleBits(static_cast<double>(i))) << i;
        ASSERT_EQ(soft::DoubleToSingle(wide, &flags), single) << i;
        ASSERT_EQ(flags, 0) << i;
        CheckToSingle(i);
        CheckToInt32(single);
        CheckSingleToDouble(single);
        CheckDoubleToSingle(wide);
    }
}

// Bit patterns, with the sum expected for a + b in that order. With two NaNs the first operand's
// is taken, so the sum need not hold for b + a.
struct AddCase {
    std::uint32_t a, b, sum;
};

TEST(SoftFloatSpecial, AddsSpecialValuesAsTheHardwareDoes) {
    // Ties go to the even neighbour. For example 0x4B7FFFFF is 16777215; adding 0.5 lands halfway
    // to 16777216, and since 16777215 is odd the sum goes up.
    const AddCase cases[] = {
        {MinusZero, PlusZero, PlusZero},  // signed zeros
        {PlusZero, MinusZero, PlusZero},
        {MinusZero, MinusZero, MinusZero},
        {PlusZero, PlusZero, PlusZero},
        {SingleBits(1.0f), SingleBits(-1.0f), PlusZero},  // exact cancellation is +0
        {SingleBits(-3.5f), SingleBits(3.5f), PlusZero},
        {MinusZero, SingleBits(-2.0f), SingleBits(-2.0f)},
        {PlusInf, MinusInf, Indefinite},  // invalid: the indefinite
        {MinusInf, PlusInf, Indefinite},
        {PlusInf, PlusInf, PlusInf},
        {MinusInf, SingleBits(1e30f), MinusInf},
        {SingleBits(-1e30f), PlusInf, PlusInf},
        {MaxFinite, MaxFinite, PlusInf},  // overflow
        {MaxFinite | 0x80000000, MaxFinite | 0x80000000, MinusInf},
        {MaxFinite, 0x72FFFFFF, MaxFinite},  // just below half an ulp of the largest: stays
        {MaxFinite, 0x73000000, PlusInf},    // 2^103, half an ulp: the odd largest rounds up, overflows
        {0x7F7FFFFE, 0x73000000, 0x7F7FFFFE},  // the same tie below an even one stays
        {MaxFinite, MaxFinite | 0x80000000, PlusZero},
        {QuietNaN, SingleBits(1.0f), QuietNaN},  // NaNs: the first operand's, quieted
        {SingleBits(1.0f), MinusQuietNaN, MinusQuietNaN},
        {SignallingNaN, SingleBits(1.0f), SignallingNaN | 0x400000},
        {SingleBits(2.0f), MinusSignallingNaN, MinusSignallingNaN | 0x400000},
        {QuietNaN, SignallingNaN, QuietNaN},
        {SignallingNaN, MinusQuietNaN, SignallingNaN | 0x400000},
        {MinusQuietNaN, QuietNaN, MinusQuietNaN},
        {PlusInf, QuietNaN, QuietNaN},
        {SignallingNaN, MinusInf, SignallingNaN | 0x400000},
        {MinDenormal, MinDenormal, 0x00000002},  // denormals, kept
        {MaxDenormal, MinDenormal, MinNormal},   // into the normal range
        {MinNormal, MinDenormal | 0x80000000, MaxDenormal},
        {MinNormal, MinNormal | 0x80000000, PlusZero},
        {MaxDenormal, MaxDenormal, 0x00FFFFFE},
        {MinDenormal, SingleBits(1.0f), SingleBits(1.0f)},  // inexact with a denormal operand
        {MinDenormal, PlusInf, PlusInf},
        {MinDenormal, QuietNaN, QuietNaN},
        {SingleBits(16777216.0f), SingleBits(1.0f), SingleBits(16777216.0f)},  // halfway: ties to even
        {SingleBits(16777218.0f), SingleBits(1.0f), SingleBits(16777220.0f)},
        {SingleBits(16777216.0f), SingleBits(-1.0f), SingleBits(16777215.0f)},
        {SingleBits(16777216.0f), SingleBits(-0.5f), SingleBits(16777216.0f)},  // quarter below: back up
        {SingleBits(1.0f), 0x33800000, SingleBits(1.0f)},   // 2^-24: half an ulp, even stays
        {0x3F800001, 0x33800000, 0x3F800002},               // odd rounds up
        {SingleBits(1.0f), 0xB3800000, 0x3F7FFFFF},         // 1 - 2^-24 is exact
        {SingleBits(1.0f), 0xB3000000, SingleBits(1.0f)},   // 1 - 2^-25: halfway below 1, even
        {SingleBits(1.0f), 0x33800001, 0x3F800001},         // just above halfway
        {0x4B7FFFFF, SingleBits(0.5f), SingleBits(16777216.0f)},
        {SingleBits(2147483520.0f), SingleBits(64.0f), SingleBits(2147483648.0f)},
    };
    for (const AddCase& c : cases) {
        std::uint8_t flags = 0;
        EXPECT_EQ(Hex(soft::SingleAdd(c.a, c.b, &flags)), Hex(c.sum)) << Hex(c.a) << " + " << Hex(c.b);
        CheckAdd(c.a, c.b);
        // The swapped order is compared with the host alone, because the table's sum is for a + b:
        // two different NaNs give another result when swapped.
        CheckAdd(c.b, c.a);
    }
}

// Here the expected flags are written out, so the test pins them down without relying on the host.
// The byte is reset by hand between sums that raise flags.
TEST(SoftFloatSpecial, RaisesTheFlagsOfInvalidAndOverflowingSums) {
    std::uint8_t flags = 0;
    soft::SingleAdd(PlusInf, MinusInf, &flags);
    EXPECT_EQ(flags, soft::FlagInvalid);
    flags = 0;
    soft::SingleAdd(MaxFinite, MaxFinite, &flags);
    // Infinity is not the exact sum, so the precision flag comes with the overflow flag.
    EXPECT_EQ(flags, soft::FlagOverflow | soft::FlagPrecision);
    flags = 0;
    soft::SingleAdd(SignallingNaN, SingleBits(1.0f), &flags);
    // The result is a NaN handed on from the operand, yet a signalling one still counts as
    // invalid. The quiet NaN below passes through without a flag.
    EXPECT_EQ(flags, soft::FlagInvalid);
    flags = 0;
    soft::SingleAdd(QuietNaN, SingleBits(1.0f), &flags);
    EXPECT_EQ(flags, 0);
    // Flags accumulate: nothing already set is cleared.
    flags = soft::FlagDivideByZero;
    // 1 + 2 is exact and raises nothing itself, so the byte must come back just as it went in.
    soft::SingleAdd(SingleBits(1.0f), SingleBits(2.0f), &flags);
    EXPECT_EQ(flags, soft::FlagDivideByZero);
}

struct CompareCase {
    std::uint32_t a, b;
    bool equal;
};

// Equality of bits is neither enough nor needed: a NaN differs from itself, and the two zeros are
// equal although their sign bits differ. A denormal differs from zero, so it must not be flushed
// to zero.
TEST(SoftFloatSpecial, ComparesQuietlyAsTheHardwareDoes) {
    const CompareCase cases[] = {
        {PlusZero, MinusZero, true},  {MinusZero, MinusZero, true}, {PlusInf, PlusInf, true},
        {PlusInf, MinusInf, false},   {QuietNaN, QuietNaN, false},  {SignallingNaN, SignallingNaN, false},
        {QuietNaN, SingleBits(1.0f), false}, {SingleBits(1.0f), SignallingNaN, false},
        {MinDenormal, MinDenormal, true},    {MinDenormal, PlusZero, false},
        {MaxDenormal, MinNormal, false},     {SingleBits(1.0f), 0x3F800001, false},
        {SingleBits(-5.0f), SingleBits(5.0f), false},
    };
    for (const CompareCase& c : cases) {
        std::uint8_t flags = 0;
        EXPECT_EQ(soft::SingleEqual(c.a, c.b, &flags), c.equal) << Hex(c.a) << " == " << Hex(c.b);
        CheckEqual(c.a, c.b);
        CheckEqual(c.b, c.a);
    }
    std::uint8_t flags = 0;
    soft::SingleEqual(QuietNaN, QuietNaN, &flags);
    EXPECT_EQ(flags, 0) << "a quiet NaN is no invalid operation for a quiet compare";
    // The byte is not reset here; the quiet compare has just been shown to leave it at zero.
    soft::SingleEqual(SingleBits(1.0f), SignallingNaN, &flags);
    EXPECT_EQ(flags, soft::FlagInvalid);
}

struct ToIntCase {
    std::uint32_t a;
    std::int32_t value;
};

TEST(SoftFloatSpecial, RoundsToInt32TiesToEvenWithinTheRange) {
    // This is the same value as a genuine -2^31, so the result alone does not tell failure from
    // success. The invalid flag does, as the checks after the loop show.
    constexpr std::int32_t IntegerIndefinite = INT32_MIN;
    // Ties go to the even integer: 8388607.5 gives 8388608, but 8388606.5 gives 8388606. Singles
    // at 2^31 are 256 apart, so -2147483904 is the first one below the range.
    const ToIntCase cases[] = {
        {SingleBits(0.5f), 0},     {SingleBits(-0.5f), 0},    {SingleBits(1.5f), 2},
        {SingleBits(2.5f), 2},     {SingleBits(-1.5f), -2},   {SingleBits(-2.5f), -2},
        {SingleBits(3.5f), 4},     {SingleBits(0.49999997f), 0}, {SingleBits(0.50000006f), 1},
        {SingleBits(8388607.5f), 8388608}, {SingleBits(8388606.5f), 8388606},
        {PlusZero, 0},             {MinusZero, 0},            {MinDenormal, 0}, {MaxDenormal | 0x80000000, 0},
        {SingleBits(2147483520.0f), 2147483520},              // the largest single below 2^31
        {SingleBits(-2147483520.0f), -2147483520},
        {SingleBits(-2147483648.0f), INT32_MIN},              // -2^31 fits
        {SingleBits(2147483648.0f), IntegerIndefinite},       // 2^31 does not
        {SingleBits(-2147483904.0f), IntegerIndefinite},
        {SingleBits(1e20f), IntegerIndefinite},
        {PlusInf, IntegerIndefinite},   {MinusInf, IntegerIndefinite},
        {QuietNaN, IntegerIndefinite},  {SignallingNaN, IntegerIndefinite}, {Indefinite, IntegerIndefinite},
    };
    for (const ToIntCase& c : cases) {
        std::uint8_t flags = 0;
        EXPECT_EQ(soft::SingleToInt32(c.a, &flags), c.value) << Hex(c.a);
        CheckToInt32(c.a);
    }
    std::uint8_t flags = 0;
    soft::SingleToInt32(SingleBits(2147483648.0f), &flags);
    EXPECT_EQ(flags, soft::FlagInvalid);
    flags = 0;
    soft::SingleToInt32(SingleBits(-2147483648.0f), &flags);
    EXPECT_EQ(flags, 0);
    // The byte is still zero after the exact -2^31. Rounding 2.5 to 2 loses the half, which raises
    // precision but is not invalid.
    soft::SingleToInt32(SingleBits(2.5f), &flags);
    EXPECT_EQ(flags, soft::FlagPrecision);
}

TEST(SoftFloatSpecial, ConvertsInt32ToSingleRoundingToEven) {
    // A single has 24 significant bits, so rounding starts above 2^24. Just below 2^31 the singles
    // are 128 apart: 2147483583 goes down to 2147483520, while 2147483584 is the tie and goes up
    // to 2^31.
    const std::int32_t cases[] = {
        0, 1, -1, 16777215, 16777216, 16777217, 16777218, 16777219, -16777217, 33554435,
        2147483520, 2147483583, 2147483584, 2147483647, INT32_MIN, INT32_MIN + 1, -2147483583, -2147483584,
    };
    for (std::int32_t n : cases) {
        std::uint8_t flags = 0;
        // The expected value is the host's own conversion, which rounds to nearest, ties to even,
        // in the default rounding mode.
        EXPECT_EQ(Hex(soft::Int32ToSingle(n, &flags)), Hex(SingleBits(static_cast<float>(n)))) << n;
        CheckToSingle(n);
    }
    std::uint8_t flags = 0;
    EXPECT_EQ(soft::Int32ToSingle(16777217, &flags), SingleBits(16777216.0f));  // tie: to even
    EXPECT_EQ(flags, soft::FlagPrecision);
    // 16777219 lies halfway between 16777218 and 16777220; the latter has the even significand.
    // Together with the tie above, this shows ties going both down and up.
    EXPECT_EQ(soft::Int32ToSingle(16777219, &flags), SingleBits(16777220.0f));
}

// A double has room for any single, denormals included: 2^-149 becomes the normal double
// 0x36A0000000000000. So numbers must keep their value, and NaNs their sign and payload.
TEST(SoftFloatSpecial, WidensSinglesExactly) {
    const std::uint32_t cases[] = {
        PlusZero, MinusZero, PlusInf, MinusInf, QuietNaN, MinusQuietNaN, SignallingNaN, MinusSignallingNaN,
        0x7FBFFFFF, Indefinite, MinDenormal, MaxDenormal, 0x80000003, 0x00400000, MinNormal, MaxFinite,
        SingleBits(1.0f), SingleBits(-0.1f), SingleBits(2147483648.0f),
    };
    for (std::uint32_t a : cases) {
        std::uint8_t flags = 0;
        std::uint64_t wide = soft::SingleToDouble(a, &flags);
        float f = std::bit_cast<float>(a);
        // False for a NaN, which would fail the value compare below even when converted correctly.
        // NaNs, and the sign of a zero, are left to the bit compare in CheckSingleToDouble.
        if (f == f) {
            EXPECT_EQ(std::bit_cast<double>(wide), static_cast<double>(f)) << Hex(a);
        }
        CheckSingleToDouble(a);
    }
    std::uint8_t flags = 0;
    // The fraction moves up 29 places, from 23 bits to 52, so payload 1 becomes 0x20000000. The
    // quiet bit, now bit 51, is set as well.
    EXPECT_EQ(Hex(soft::SingleToDouble(SignallingNaN, &flags)), Hex(0x7FF8000020000000u));
    EXPECT_EQ(flags, soft::FlagInvalid);
}

TEST(SoftFloatSpecial, NarrowsDoublesAsTheHardwareDoes) {
    const std::uint64_t cases[] = {
        DoubleBits(0.0), DoubleBits(-0.0), DoubleBits(1.0), DoubleBits(0.1), DoubleBits(-1e300), DoubleBits(1e-300),
        0x7FF0000000000000, 0xFFF0000000000000,  // infinities
        0x7FF8000000000000, 0xFFF8000000000001, 0x7FF0000000000001, 0x7FF7FFFFFFFFFFFF, 0x7FFFFFFFE0000000,
        0x0000000000000001, 0x800FFFFFFFFFFFFF,  // denormal doubles
        DoubleBits(3.4028234663852886e38),       // the largest single
        0x47EFFFFFEFFFFFFF,                      // just below halfway to 2^128: stays finite
        0x47EFFFFFF0000000,                      // halfway to 2^128: to even, overflows
        DoubleBits(1e39),
        0x3810000000000000,                      // 2^-126, the smallest normal
        0x380FFFFFF0000000,                      // rounds up to 2^-126: not tiny after rounding
        0x380FFFFFE0000000,                      // the largest denormal, exact
        0x380FFFFFE8000000,                      // tiny, inexact: underflow
        0x36A0000000000000,                      // 2^-149, the smallest denormal
        0x3690000000000000,                      // 2^-150: half of it, to even: zero
        0x3690000000000001,                      // just above: the smallest denormal
        0x36A8000000000000,                      // 1.5 * 2^-149: tie, to even 2^-148
        0x3FF0000010000000,                      // 1 + 2^-24: tie, stays 1
        0x3FF0000030000000,                      // 1 + 3 * 2^-24: tie, up to even
        0x3FF0000010000001,
    };
    for (std::uint64_t a : cases) {
        CheckDoubleToSingle(a);
        // Flipping the sign bit runs the whole table a second time with opposite signs; rounding
        // to even must treat both signs alike.
        CheckDoubleToSingle(a ^ 0x8000000000000000u);
    }
    std::uint8_t flags = 0;
    // Narrowing drops the low 29 fraction bits, and with them this NaN's whole payload. Setting
    // the quiet bit is what keeps the result a NaN: without it the bits would be those of
    // infinity.
    EXPECT_EQ(Hex(soft::DoubleToSingle(0x7FF0000000000001, &flags)), Hex(0x7FC00000));
    EXPECT_EQ(flags, soft::FlagInvalid);
    flags = 0;
    // The top 23 fraction bits are all ones and survive the shift. The NaN is already quiet, so
    // nothing is flagged.
    EXPECT_EQ(Hex(soft::DoubleToSingle(0x7FFFFFFFE0000000, &flags)), Hex(0x7FFFFFFF));  // payload kept
    EXPECT_EQ(flags, 0);
    flags = 0;
    EXPECT_EQ(Hex(soft::DoubleToSingle(DoubleBits(1e39), &flags)), Hex(PlusInf));
    EXPECT_EQ(flags, soft::FlagOverflow | soft::FlagPrecision);
    flags = 0;
    EXPECT_EQ(Hex(soft::DoubleToSingle(0x380FFFFFF0000000, &flags)), Hex(MinNormal));
    // The value lies below 2^-126, but rounded to 24 bits it becomes 2^-126. Smallness is judged
    // after that rounding, so precision is raised without underflow.
    EXPECT_EQ(flags, soft::FlagPrecision);
    flags = 0;
    soft::DoubleToSingle(0x380FFFFFE8000000, &flags);
    // Rounded to 24 bits this one stays below 2^-126, so it counts as tiny. Being inexact too, it
    // raises underflow along with precision.
    EXPECT_EQ(flags, soft::FlagUnderflow | soft::FlagPrecision);
}

}  // namespace

#endif
