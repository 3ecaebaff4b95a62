// FormatNumber: the printed text of integers, singles and doubles, case by case. The oracle tests
// (tests/oracle/format_oracle_test.cpp) hold it against the host libc over millions of values.
#include "runtime/number/format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Returns exactly the characters the length covers; the text is not taken to be zero-terminated.
std::string Printed(std::uint64_t value, NumberKind kind) {
    NumberText text;
    // Filling the buffer with 0xAA first makes a character that is counted in the length but never
    // written show up as a mismatch, instead of passing by luck on leftover stack bytes.
    std::memset(&text, 0xAA, sizeof text);
    FormatNumber(value, kind, text);
    EXPECT_LE(text.length, sizeof text.chars);
    return std::string(reinterpret_cast<const char*>(text.chars), text.length);
}

// The bits are widened with zeros, so the upper half is clear unless a test sets it on purpose.
std::uint64_t SingleBits(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint64_t DoubleBits(double d) { return std::bit_cast<std::uint64_t>(d); }
// Negative values are sign-extended: Int(-1) sets all 64 bits, and the formatter has to pick the
// 16 or 32 that belong to the kind.
std::uint64_t Int(std::int64_t v) { return static_cast<std::uint64_t>(v); }

struct Case {
    std::uint64_t value;
    NumberKind kind;
    const char* text;
};

// A mismatch does not stop the loop, so one run reports every failing row. The trace adds the
// value's bits, which tell apart rows whose texts look alike.
void ExpectAll(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "value bits 0x" << std::hex << c.value);
        EXPECT_EQ(Printed(c.value, c.kind), c.text);
    }
}

// The kind decides how the bits are read, how many significant digits are kept (7 for a single, 16
// for a double) and whether the exponent letter is E or D.
constexpr NumberKind S = NumberKind::Single;
constexpr NumberKind D = NumberKind::Double;

// A value that is not negative gets a blank where the minus sign would stand, and a fraction has
// no zero before its point. .0000001 stays fixed because its one digit sits at 10^-7; 1.5E-07
// needs a digit at 10^-8 and so takes an exponent.
TEST(FormatNumber, SinglesAsTheConsolePrintsThem) {
    // The printer adds the trailing blank; these are single-precision values (1234.5678f is
    // 1234.5677490234375).
    ExpectAll({
        {SingleBits(0.0f), S, " 0"},
        {SingleBits(3.0f), S, " 3"},
        {SingleBits(6.0f), S, " 6"},
        {SingleBits(-1.0f), S, "-1"},
        {SingleBits(0.5f), S, " .5"},
        {SingleBits(-0.5f), S, "-.5"},
        {SingleBits(1234.5678f), S, " 1234.568"},
        {SingleBits(1234567.0f), S, " 1234567"},
        {SingleBits(10000000.0f), S, " 1E+07"},
        {SingleBits(12345678.0f), S, " 1.234568E+07"},
        {SingleBits(0.0000001f), S, " .0000001"},
        {SingleBits(0.00000015f), S, " 1.5E-07"},
        {SingleBits(0.00000001f), S, " 1E-08"},
    });
}

// INT32_MIN is the row to watch: its magnitude, 2147483648, does not fit a signed 32-bit integer,
// so negating it in that type would overflow.
TEST(FormatNumber, IntegersPrintEveryDigitWithoutLeadingZeros) {
    constexpr NumberKind I16 = NumberKind::Int16;
    constexpr NumberKind I32 = NumberKind::Int32;
    ExpectAll({
        {Int(0), I16, " 0"},
        {Int(-1), I16, "-1"},
        {Int(7), I16, " 7"},
        {Int(10), I16, " 10"},
        {Int(32767), I16, " 32767"},
        {Int(-32768), I16, "-32768"},
        {Int(0), I32, " 0"},
        {Int(-1), I32, "-1"},
        {Int(1000000000), I32, " 1000000000"},
        {Int(INT32_MAX), I32, " 2147483647"},
        {Int(INT32_MIN), I32, "-2147483648"},
    });
}

// The sign comes from the top bit of the kind's own width: the low half of 0x12348000 is 0x8000,
// which is -32768, although the full value is positive. In the second row the set upper bits must
// not make 5 negative.
TEST(FormatNumber, IntegersTakeOnlyTheirLowBits) {
    EXPECT_EQ(Printed(0x12348000u, NumberKind::Int16), "-32768");
    EXPECT_EQ(Printed(0xFFFF0005u, NumberKind::Int16), " 5");
    EXPECT_EQ(Printed(0x00000001FFFFFFFFull, NumberKind::Int32), "-1");
    EXPECT_EQ(Printed(0xFFFFFFFF00000002ull, NumberKind::Int32), " 2");
}

TEST(FormatNumber, SinglesTakeOnlyTheLow32Bits) {
    EXPECT_EQ(Printed(0xDEADBEEF00000000ull | SingleBits(3.0f), S), " 3");
    EXPECT_EQ(Printed(0xFFFFFFFF00000000ull | SingleBits(-0.5f), S), "-.5");
}

// The sign bit is set in the negative zeros, yet the text must start with a blank, so zero has to
// be recognised before the sign is written.
TEST(FormatNumber, NegativeZeroPrintsAsZero) {
    ExpectAll({
        {SingleBits(-0.0f), S, " 0"},
        {DoubleBits(-0.0), D, " 0"},
        {DoubleBits(0.0), D, " 0"},
    });
}

// Only one exact pattern per width counts as the indefinite. Clearing its sign (0x7FC00000) or
// setting one more fraction bit (0xFFC00001) turns the text into #NAN. The last row shows that the
// pattern must be compared within its own kind.
TEST(FormatNumber, InfinitiesAndNotANumbers) {
    ExpectAll({
        {0x7F800000u, S, " 1.#INF"},
        {0xFF800000u, S, "-1.#INF"},
        {0x7FF0000000000000u, D, " 1.#INF"},
        {0xFFF0000000000000u, D, "-1.#INF"},
        // The indefinite: quiet, sign set, no payload.
        {0xFFC00000u, S, "-1.#IND"},
        {0xFFF8000000000000u, D, "-1.#IND"},
        // Every other not-a-number, quiet or signalling, either sign.
        {0x7FC00000u, S, " 1.#NAN"},
        {0xFFC00001u, S, "-1.#NAN"},
        {0x7FC00001u, S, " 1.#NAN"},
        {0x7F800001u, S, " 1.#NAN"},
        {0xFF800001u, S, "-1.#NAN"},
        {0xFFA00000u, S, "-1.#NAN"},
        {0x7FFFFFFFu, S, " 1.#NAN"},
        {0xFFFFFFFFu, S, "-1.#NAN"},
        {0x7FF8000000000000u, D, " 1.#NAN"},
        {0xFFF8000000000001u, D, "-1.#NAN"},
        {0x7FF0000000000001u, D, " 1.#NAN"},
        {0xFFF4000000000000u, D, "-1.#NAN"},
        {0xFFFFFFFFFFFFFFFFu, D, "-1.#NAN"},
        // The single indefinite pattern in a double is an ordinary number.
        {0xFFC00000u, D, " 2.119923529450658D-314"},
    });
}

// The largest subnormal and the smallest normal number differ only past the printed digits, so
// both give the same text. A break in the exponent handling between the two ranges would show
// here.
TEST(FormatNumber, Denormals) {
    ExpectAll({
        {0x00000001u, S, " 1.401298E-45"},
        {0x80000001u, S, "-1.401298E-45"},
        {0x00000006u, S, " 8.407791E-45"},
        {0x007FFFFFu, S, " 1.175494E-38"},
        {0x00800000u, S, " 1.175494E-38"},
        {0x0000000000000001u, D, " 4.940656458412465D-324"},
        {0x8000000000000001u, D, "-4.940656458412465D-324"},
        {0x000FFFFFFFFFFFFFu, D, " 2.225073858507201D-308"},
        {0x0010000000000000u, D, " 2.225073858507201D-308"},
    });
}

// 1234568.5 is the row that separates the rules: half up gives 1234569, half to even 1234568.
// Rounding must come before the choice of form: 0.00999999977 rounds to 1.000000E-02, its zeros
// drop, and the remaining digit fits the fixed form as .01.
TEST(FormatNumber, SevenDigitRoundingCarries) {
    ExpectAll({
        // Half up from an exact 5, not to even.
        {SingleBits(1234567.5f), S, " 1234568"},
        {SingleBits(1234568.5f), S, " 1234569"},
        {SingleBits(8388607.5f), S, " 8388608"},
        {SingleBits(-8388607.5f), S, "-8388608"},
        // 9999999.5 is no single: it is 10000000.
        {SingleBits(9999999.5f), S, " 1E+07"},
        {SingleBits(9999999.0f), S, " 9999999"},
        // 0.99999997f is 0.999999940395...: the eighth digit is 4.
        {SingleBits(0.99999997f), S, " .9999999"},
        {SingleBits(16777215.0f), S, " 1.677722E+07"},
        // Nines that carry into the next power of ten, and so change the form.
        {0x3C23D70Au, S, " .01"},          // 0.0099999997764825820922851562
        {0x3727C5ACu, S, " .00001"},       // 9.99999974737875163555145263672E-6
        {0x358637BDu, S, " .000001"},      // 9.99999997475242707878351211548E-7
        {0x322BCC77u, S, " 1E-08"},        // 9.99999993922529029077850282192E-9
        {0x51BA43B7u, S, " 1E+11"},        // 99999997952
        {0x7E967699u, S, " 1E+38"},        // 9.99999968028569246e37
        {0xFE967699u, S, "-1E+38"},
    });
}

// Both limits apply after trailing zeros are dropped. 0.0123456 ends at 10^-7 and stays fixed,
// while 0.01234567 has one digit more, ends at 10^-8 and takes the exponent. For doubles, 1e15 has
// 16 digits before the point and stays fixed; 1e16 has 17.
TEST(FormatNumber, FormChangesAtThePrecision) {
    ExpectAll({
        // k, the digits before the point, up to 7 stays fixed.
        {SingleBits(1234567.0f), S, " 1234567"},
        {SingleBits(1000000.0f), S, " 1000000"},
        {SingleBits(123456.7f), S, " 123456.7"},
        {SingleBits(12345678.0f), S, " 1.234568E+07"},
        // e, the power of ten of the last digit, down to -7 stays fixed.
        {SingleBits(0.1234567f), S, " .1234567"},
        {SingleBits(0.0123456f), S, " .0123456"},
        {SingleBits(0.01234567f), S, " 1.234567E-02"},
        {SingleBits(9.999999e-8f), S, " 9.999999E-08"},
        // Doubles: the same rule at 16.
        {DoubleBits(1e15), D, " 1000000000000000"},
        {DoubleBits(9999999999999998.0), D, " 9999999999999998"},
        {DoubleBits(1e16), D, " 1D+16"},
        {DoubleBits(1e-16), D, " .0000000000000001"},
        {DoubleBits(1e-17), D, " 1D-17"},
        {DoubleBits(0.0001234567890123456), D, " 1.234567890123456D-04"},
        {DoubleBits(1e-5), D, " .00001"},
    });
}

// Exponents below 100 are padded to two digits, and a third appears only when needed. The text for
// DBL_MAX is rounded up to 16 digits and so names a number slightly above the largest double.
TEST(FormatNumber, ThreeExponentDigitsOnlyFrom100) {
    ExpectAll({
        {DoubleBits(1e99), D, " 1D+99"},
        {DoubleBits(1e100), D, " 1D+100"},
        {DoubleBits(1e-99), D, " 1D-99"},
        {DoubleBits(1e-100), D, " 1D-100"},
        {DoubleBits(-1e-100), D, "-1D-100"},
        {DoubleBits(DBL_MAX), D, " 1.797693134862316D+308"},
        {DoubleBits(-DBL_MAX), D, "-1.797693134862316D+308"},
        {DoubleBits(std::numeric_limits<double>::denorm_min()), D, " 4.940656458412465D-324"},
        {SingleBits(FLT_MAX), S, " 3.402823E+38"},
    });
}

// Digits come from the exact binary value, not from the shortest text that reads back. The double
// nearest 1e23 lies just below it, and its 17th digit is 1, so the nines stay. In 0.1 + 0.2 the
// excess begins at the 17th digit and vanishes.
TEST(FormatNumber, DoublesKeepSixteenDigits) {
    ExpectAll({
        {DoubleBits(0.1), D, " .1"},
        {DoubleBits(0.3), D, " .3"},
        {DoubleBits(0.1 + 0.2), D, " .3"},  // 0.3000000000000000444...
        {DoubleBits(1.0 / 3.0), D, " .3333333333333333"},
        {DoubleBits(2.0 / 3.0), D, " .6666666666666666"},  // 0.66666666666666662965...
        {DoubleBits(123.456), D, " 123.456"},
        {DoubleBits(-1.5), D, "-1.5"},
        {DoubleBits(6.0), D, " 6"},
        {DoubleBits(1e23), D, " 9.999999999999999D+22"},  // 99999999999999991611392
        {DoubleBits(123456789012345678.0), D, " 1.234567890123457D+17"},
        {DoubleBits(1152921504606846976.0), D, " 1.152921504606847D+18"},  // 2^60
        // A sixteenth digit followed by an exact 5 rounds up, not to even.
        {DoubleBits(1234567890123456.5), D, " 1234567890123457"},
        {DoubleBits(1234567890123457.5), D, " 1234567890123458"},
        {DoubleBits(-1234567890123456.5), D, "-1234567890123457"},
        // A double that is a whole single keeps its digits.
        {DoubleBits(1234.5677490234375), D, " 1234.567749023438"},
    });
}

TEST(FormatNumber, LongestTextsFitTheBuffer) {
    // Sign, 16 digits, point, letter, exponent sign and three digits: 23 characters.
    EXPECT_EQ(Printed(DoubleBits(-1.2345678901234567e-300), D), "-1.234567890123457D-300");
    // Small values take the exponent form here, since the last digit would fall far below 10^-16;
    // the two-digit exponent makes this text one character shorter than the longest.
    EXPECT_EQ(Printed(DoubleBits(-0.0000000000000001234567890123456), D), "-1.234567890123456D-16");
    // With 16 digits directly after the point, the last one sits at 10^-16, the lowest place the
    // fixed form allows.
    EXPECT_EQ(Printed(DoubleBits(-0.1234567890123456), D), "-.1234567890123456");
    EXPECT_EQ(Printed(Int(INT32_MIN), NumberKind::Int32).size(), 11u);
}

}  // namespace
