// ReadDecimal: the syntax of a decimal number, its value, and the edges of
// the double range.
#include "runtime/number/decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Read {
    DecimalStatus status;
    std::uint64_t bits;
};

constexpr std::uint64_t Untouched = 0x0123456789ABCDEFu;

Read ReadText(const std::string& text) {
    Read read{DecimalStatus::Ok, Untouched};
    read.status = ReadDecimal(reinterpret_cast<const std::uint8_t*>(text.data()),
                              static_cast<std::uint16_t>(text.size()), &read.bits);
    return read;
}

std::string Shown(const std::string& text) {
    std::string shown;
    for (char raw : text) {
        const unsigned char c = static_cast<unsigned char>(raw);
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 15];
        }
    }
    return shown.size() > 80 ? shown.substr(0, 60) + "... (" + std::to_string(text.size()) + " chars)" : shown;
}

std::string Repeat(char c, std::size_t count) { return std::string(count, c); }
// Pieces joined by appending: `"x" + std::string` inserts at the front, where
// GCC 12 sees an overlap that is not there (-Wrestrict).
std::string Cat(std::initializer_list<std::string> pieces) {
    std::string s;
    for (const std::string& piece : pieces) s += piece;
    return s;
}

struct ValueCase {
    std::string text;
    double value;  // compared bit for bit, so the sign of a zero counts
};

void ExpectValues(const std::vector<ValueCase>& cases) {
    for (const ValueCase& c : cases) {
        Read read = ReadText(c.text);
        EXPECT_EQ(read.status, DecimalStatus::Ok) << '"' << Shown(c.text) << '"';
        EXPECT_EQ(read.bits, std::bit_cast<std::uint64_t>(c.value))
            << '"' << Shown(c.text) << "\" gives " << std::bit_cast<double>(read.bits) << ", not " << c.value;
    }
}

TEST(ReadDecimal, DateFieldsAreWholeNumbers) {
    std::vector<ValueCase> cases;
    for (int n = 0; n < 100; ++n) {
        std::string field{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
        cases.push_back({field, static_cast<double>(n)});
    }
    cases.push_back({"1995", 1995.0});
    ExpectValues(cases);
}

TEST(ReadDecimal, EdgeCasesOfTheSyntax) {
    ExpectValues({
        {"09", 9.0},
        {"08", 8.0},
        {"", 0.0},
        {"abc", 0.0},
        {"-", 0.0},
        {".", 0.0},
        {"+", 0.0},
        {"-0", 0.0},        // +0, not -0
        {"-0.000E5", 0.0},
        {"-.0", 0.0},
        {"0E99999", 0.0},   // no significant digit: no overflow either
        {" 1 2 3", 123.0},
        {"12abc", 12.0},
        {"1.5E2", 150.0},
        {"1.5e2", 150.0},
        {"1.5 D+2", 150.0},
        {"1.5d2", 150.0},
        {"2E", 2.0},
        {"2E+", 2.0},
        {"2E-", 2.0},
        {"2e-1", 0.2},
        {"2 e - 1", 0.2},
        {"1E2E3", 100.0},
        {"1E+-2", 1.0},
        {"1+2", 1.0},
        {"1-2", 1.0},
        {"+-1", 0.0},
        {"--1", 0.0},
        {"- 5", -5.0},
        {"+7", 7.0},
        {"1.2.3", 1.2},
        {"1..5", 1.0},
        {"..5", 0.0},
        {".5", 0.5},
        {"+.5", 0.5},
        {"-.5e1", -5.0},
        {"5.", 5.0},
        {"5.e1", 50.0},
        {".e1", 0.0},
        {"e5", 0.0},
        {"1,5", 1.0},
        // Characters the number never continues with just end it.
        {"&H10", 0.0},
        {"12%", 12.0},
        {"12&", 12.0},
        {"12!", 12.0},
        {"12#", 12.0},
        {"12 #", 12.0},
    });
}

TEST(ReadDecimal, BlanksAndTheEndOfTheNumber) {
    ExpectValues({
        {"\t\n 7", 7.0},
        {"1\t2", 12.0},
        {"1\n2", 12.0},
        {"1\r2", 12.0},
        {"\r5", 5.0},  // a leading carriage return is inside the number, and ignored there
        {"1.5\rE\t2", 150.0},
        {std::string("12\0" "34", 5), 12.0},
        {std::string("\0" "5", 2), 0.0},
        {std::string("7\0", 2), 7.0},
        {"12\x80" "3", 12.0},
        {"12\xFF", 12.0},
    });
}

TEST(ReadDecimal, OnlyTheGivenLengthIsRead) {
    const std::uint8_t chars[] = {'1', '2', '3', '4', '5'};
    std::uint64_t bits = Untouched;
    ASSERT_EQ(ReadDecimal(chars, 3, &bits), DecimalStatus::Ok);
    EXPECT_EQ(bits, std::bit_cast<std::uint64_t>(123.0));
    ASSERT_EQ(ReadDecimal(chars, 0, &bits), DecimalStatus::Ok);
    EXPECT_EQ(bits, 0u);
}

TEST(ReadDecimal, AtMost255CharactersAfterTheLeadingBlanksTakePart) {
    ExpectValues({
        // 300 ones: 255 of them, of which 18 are significant.
        {Repeat('1', 300), 1.11111111111111111e254},
        {Repeat('1', 255), 1.11111111111111111e254},
        {Repeat('1', 254), 1.11111111111111111e253},
        // Skipped leading blanks do not count; a leading carriage return does.
        {Repeat(' ', 1000) + Repeat('1', 255), 1.11111111111111111e254},
        {Cat({"\t\n", Repeat('1', 255)}), 1.11111111111111111e254},
        {Cat({"\r", Repeat('1', 255)}), 1.11111111111111111e253},
        // Blanks inside the number count.
        {Cat({"1", Repeat(' ', 253), "2"}), 12.0},
        {Cat({"1", Repeat(' ', 254), "2"}), 1.0},
        // The exponent beyond the 255th character does not take part.
        {Cat({"1", Repeat('0', 254), "E-254"}), 1e254},
        {Cat({"1", Repeat('0', 249), "E-249"}), 1.0},
        {Cat({"0.", Repeat('0', 252), "1"}), 1e-253},
        {Cat({"0.", Repeat('0', 253), "1"}), 0.0},
    });
}

TEST(ReadDecimal, DigitsAfterThe18thSignificantOneAreZeros) {
    ExpectValues({
        {"1234567890123456789", 1234567890123456780.0},
        {"1234567890123456789012345", 1.23456789012345678e24},
        {"0.000000000123456789012345678901", 1.23456789012345678e-10},
        {"000000000000000000000000001234567890123456789", 1234567890123456780.0},
        {"12345678901234567.89e1", 123456789012345678.0},
        // 1 + 2^-53 lies halfway between 1 and the next double; a text just
        // above it still gives 1, because the digits past the 18th, which
        // put it above, are not read.
        {"1.000000000000000111022302462515654042363166809082031251", 1.0},
        {"1.00000000000000011102230246251565404236316680908203125", 1.0},
        {"1.00000000000000012", 1.0000000000000002},
    });
}

TEST(ReadDecimal, WholeNumbersOfUpTo15DigitsAreExact) {
    ExpectValues({
        {"999999999999999", 999999999999999.0},
        {"123456789012345", 123456789012345.0},
        {"-100000000000001", -100000000000001.0},
        {"4503599627370496", 4503599627370496.0},
        {"9007199254740992", 9007199254740992.0},
        {"1.5E14", 150000000000000.0},
        {"150000000000000E-3", 150000000000.0},
    });
}

TEST(ReadDecimal, HalfwayValuesRoundToEven) {
    ExpectValues({
        {"9007199254740993", 9007199254740992.0},      // 2^53 + 1
        {"9007199254740995", 9007199254740996.0},      // 2^53 + 3
        {"4503599627370496.5", 4503599627370496.0},    // 2^52 + 1/2
        {"4503599627370497.5", 4503599627370498.0},
        {"-4503599627370497.5", -4503599627370498.0},
        {"9007199254740993.0000001", 9007199254740992.0},  // halfway once cut to 18 digits
        {"9007199254740993.01", 9007199254740994.0},
        {"144115188075855888", 144115188075855872.0},  // 2^57 + 16: halfway
        {"144115188075855889", 144115188075855904.0},
    });
}

// Values whose 64 leading bits lie exactly halfway between two doubles and
// whose excess shows only in the bits below them: they round up, not to even.
TEST(ReadDecimal, ExcessBelowTheLeadingBitsStillRoundsUp) {
    ExpectValues({
        {"40.15041072", 40.15041072},                            // quotient remainder
        {"344.36e28", 344.36e28},                                // low bits of the top limbs
        {"78407422d+30", 78407422e30},                           // limbs below the top ones
        {"1.04146508493881002e+103", 1.04146508493881002e+103},
        {"405617552E28", 405617552e28},                          // low bits of the lowest limb
        {"348891792E28", 348891792e28},
    });
}

TEST(ReadDecimal, SmallValuesUnderflowQuietlyKeepingTheirSign) {
    ExpectValues({
        {"1E-400", 0.0},
        {"-1E-400", -0.0},
        {"1E-99999", 0.0},
        {"-1E-32767", -0.0},
        {"1E-4294967296", 0.0},  // the exponent is capped, not wrapped round to 0
        {"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min()},
        {"2.4703282292062328E-324", std::numeric_limits<double>::denorm_min()},
        {"2.4703282292062327E-324", 0.0},
        {"-2.4703282292062328E-324", -std::numeric_limits<double>::denorm_min()},
        {"1E-324", 0.0},
        {"3E-324", std::numeric_limits<double>::denorm_min()},
        {"7.5E-324", 9.8813129168249309e-324},
        {"1E-320", 9.9998886718268301e-321},
        {"2.2250738585072009E-308", 2.2250738585072009e-308},  // the largest subnormal
        {"2.2250738585072011E-308", 2.2250738585072009e-308},
        {"2.2250738585072012E-308", std::numeric_limits<double>::min()},
        {"2.2250738585072014E-308", std::numeric_limits<double>::min()},
        {"494065645841246544E-341", std::numeric_limits<double>::denorm_min()},
    });
}

TEST(ReadDecimal, LargeValuesJustBelowTheLargestDoubleAreRead) {
    constexpr double largest = std::numeric_limits<double>::max();
    ExpectValues({
        {"1E308", 1e308},
        {"1.7976931348623157E308", largest},
        {"-1.7976931348623157E308", -largest},
        {"1.79769313486231570E308", largest},
        {"17976931348623157E292", largest},
        {"0.179769313486231570E309", largest},
        // Past the 18th digit it would exceed the largest double; cut, it does not.
        {"1.79769313486231570999E308", largest},
        {"1.797693134862315E308", 1.797693134862315e308},
        // An exponent past 308 that the point position brings back into range.
        {Cat({"0.", Repeat('0', 240), "1E540"}), 1e299},
    });
}

TEST(ReadDecimal, MagnitudesFromTheLargestDoubleOnOverflow) {
    const std::string texts[] = {
        "1E400",
        "-1E400",
        "1E309",
        "1.7976931348623158E308",  // below the halfway point to infinity, but above the largest double
        "-1.7976931348623158E308",
        "1.79769313486231571E308",
        "17976931348623158E292",
        "179769313486231571E291",
        "2E308",
        "1E32767",
        "1E99999",
        "1E4294967297",  // the exponent is capped, not wrapped round to 1
        "0.0000000001E32767",
        Cat({"0.", Repeat('0', 245), "1E555"}),
    };
    for (const std::string& text : texts) {
        Read read = ReadText(text);
        EXPECT_EQ(read.status, DecimalStatus::Overflow) << Shown(text);
        EXPECT_EQ(read.bits, Untouched) << Shown(text);
    }
}

}  // namespace
