// ReadDecimal against the host's strtod, bit for bit, over generated texts of
// every shape.
//
// The oracle reads the same characters its own way: it skips the leading
// blanks, keeps 255 characters, removes the blanks inside, picks out the sign,
// the significand and the exponent, zeroes the digits past the 18th
// significant one, caps the exponent, and gives the plain text that results
// ("-1234.5e-7") to strtod. Overflow is decided by comparing the decimal
// digits with the exact decimal expansion of the largest double.
#include "runtime/number/decimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {

struct Outcome {
    bool overflow;
    std::uint64_t bits;
    bool operator==(const Outcome&) const = default;
};

bool IsSkippedFirst(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsBlankInside(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The 309 digits of the largest double, without its trailing zeros.
const std::string& LargestDoubleDigits() {
    static const std::string digits = [] {
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.0f", DBL_MAX);
        std::string s = buffer;
        EXPECT_EQ(s.size(), 309u);
        while (s.back() == '0') s.pop_back();
        return s;
    }();
    return digits;
}

// Whether the positive decimal 0.digits * 10^(pointAt) (digits without
// leading zeros, first one not zero) is at least the largest double.
bool AtLeastLargestDouble(std::string digits, long pointAt) {
    if (pointAt != 309) return pointAt > 309;
    std::string largest = LargestDoubleDigits();
    std::size_t width = std::max(digits.size(), largest.size());
    digits.resize(width, '0');
    largest.resize(width, '0');
    return digits >= largest;
}

Outcome Oracle(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size() && IsSkippedFirst(text[start])) ++start;
    std::string kept = text.substr(start, 255);
    std::string s;
    for (char c : kept) {
        if (!IsBlankInside(c)) s += c;
    }

    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::string significand;  // digits and at most one point, as written
    bool point = false;
    while (i < s.size()) {
        if (IsDigit(s[i])) {
            significand += s[i++];
        } else if (s[i] == '.' && !point) {
            point = true;
            significand += s[i++];
        } else {
            break;
        }
    }
    long exponent = 0;
    if (i < s.size() && std::strchr("EeDd", s[i]) != nullptr && s[i] != '\0') {
        ++i;
        bool exponentNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) exponentNegative = s[i++] == '-';
        while (i < s.size() && IsDigit(s[i])) {
            exponent = std::min(exponent * 10 + (s[i++] - '0'), 1000000L);
        }
        exponent = std::min(exponent, 32767L);
        if (exponentNegative) exponent = -exponent;
    }

    // Digits past the 18th significant one become zeros.
    int significant = 0;
    std::string digits;  // all significand digits, for the overflow test
    long integerDigits = 0;
    bool seenPoint = false;
    for (char& c : significand) {
        if (c == '.') {
            seenPoint = true;
            continue;
        }
        if (significant > 0 || c != '0') {
            if (++significant > 18) c = '0';
        }
        digits += c;
        if (!seenPoint) ++integerDigits;
    }
    if (significant == 0) return {false, 0};

    std::size_t first = digits.find_first_not_of('0');
    std::string leading = digits.substr(first);
    while (leading.back() == '0') leading.pop_back();
    if (AtLeastLargestDouble(leading, integerDigits - static_cast<long>(first) + exponent)) {
        return {true, 0};
    }

    std::string plain = (negative ? "-" : "") + significand + "e" + std::to_string(exponent);
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(plain.c_str(), &end);
    EXPECT_EQ(static_cast<std::size_t>(end - plain.c_str()), plain.size()) << plain;
    EXPECT_TRUE(std::isfinite(value)) << plain << " is below the largest double";
    return {false, std::bit_cast<std::uint64_t>(value)};
}

std::string Shown(const std::string& text) {
    std::string shown;
    for (char raw : text) {
        const unsigned char c = static_cast<unsigned char>(raw);
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            shown += escape;
        }
    }
    return shown;
}

struct Tally {
    long inputs = 0;
    long mismatches = 0;
    long overflows = 0;
    long zeros = 0;
    long subnormals = 0;
};

// Runs `count` texts from `generate` through both readers.
Tally Compare(long count, std::uint64_t seed, const std::function<std::string(std::mt19937_64&)>& generate) {
    std::mt19937_64 random(seed);
    Tally tally;
    for (long n = 0; n < count; ++n) {
        std::string text = generate(random);
        if (text.size() > 65535) text.resize(65535);
        Outcome expected = Oracle(text);
        Outcome got{false, 0x0123456789ABCDEFu};
        got.overflow = ReadDecimal(reinterpret_cast<const std::uint8_t*>(text.data()),
                                   static_cast<std::uint16_t>(text.size()), &got.bits) == DecimalStatus::Overflow;
        if (got.overflow) got.bits = 0;
        ++tally.inputs;
        if (expected.overflow) {
            ++tally.overflows;
        } else if ((expected.bits & ~(std::uint64_t{1} << 63)) == 0) {
            ++tally.zeros;
        } else if ((expected.bits & 0x7FF0000000000000u) == 0) {
            ++tally.subnormals;
        }
        if (!(got == expected)) {
            if (++tally.mismatches <= 10) {
                ADD_FAILURE() << '"' << Shown(text) << "\": got " << (got.overflow ? "overflow" : "")
                              << std::hex << got.bits << ", expected " << (expected.overflow ? "overflow" : "")
                              << expected.bits;
            }
        }
    }
    std::printf("    %ld inputs: %ld overflow, %ld zero, %ld subnormal\n", tally.inputs, tally.overflows,
                tally.zeros, tally.subnormals);
    return tally;
}

long Uniform(std::mt19937_64& random, long low, long high) {
    return std::uniform_int_distribution<long>(low, high)(random);
}

std::string Digits(std::mt19937_64& random, long count) {
    std::string s;
    for (long i = 0; i < count; ++i) s += static_cast<char>('0' + Uniform(random, 0, 9));
    return s;
}

// A significand of `count` digits with a point at a random place (or none).
std::string Significand(std::mt19937_64& random, long count) {
    std::string s = Digits(random, count);
    long where = Uniform(random, -1, count);
    if (where >= 0) s.insert(static_cast<std::size_t>(where), ".");
    return s;
}

std::string Sign(std::mt19937_64& random) {
    switch (Uniform(random, 0, 3)) {
        case 0: return "-";
        case 1: return "+";
        default: return "";
    }
}

std::string ExponentText(std::mt19937_64& random, long exponent) {
    static const char* letters[] = {"E", "e", "D", "d"};
    std::string s = letters[Uniform(random, 0, 3)];
    if (exponent < 0) {
        s += "-";
    } else if (Uniform(random, 0, 1) == 0) {
        s += "+";
    }
    return s + std::to_string(std::labs(exponent));
}

// Blanks put in at random places, and sometimes in front.
std::string Scatter(std::mt19937_64& random, std::string s) {
    static const char blanks[] = {' ', '\t', '\n', '\r'};
    long count = Uniform(random, 1, 6);
    for (long n = 0; n < count; ++n) {
        long where = Uniform(random, 0, static_cast<long>(s.size()));
        s.insert(static_cast<std::size_t>(where), 1, blanks[Uniform(random, 0, 3)]);
    }
    return s;
}

constexpr long Many = 150000;

TEST(DecimalOracle, ShortDecimals) {
    Tally t = Compare(Many, 1, [](std::mt19937_64& r) {
        std::string s = Sign(r) + Significand(r, Uniform(r, 1, 20));
        if (Uniform(r, 0, 2) != 0) s += ExponentText(r, Uniform(r, -40, 40));
        return s;
    });
    EXPECT_EQ(t.mismatches, 0);
}

TEST(DecimalOracle, SeventeenDigitsOverTheWholeRange) {
    Tally t = Compare(Many, 2, [](std::mt19937_64& r) {
        std::string s = Sign(r) + Digits(r, 1) + "." + Digits(r, Uniform(r, 14, 19));
        return s + ExponentText(r, Uniform(r, -345, 330));
    });
    EXPECT_EQ(t.mismatches, 0);
    EXPECT_GT(t.overflows, 1000);
    EXPECT_GT(t.subnormals, 1000);
    EXPECT_GT(t.zeros, 1000);
}

TEST(DecimalOracle, LongDigitStrings) {
    Tally t = Compare(Many, 3, [](std::mt19937_64& r) {
        std::string s = std::string(static_cast<std::size_t>(Uniform(r, 0, 3) == 0 ? Uniform(r, 0, 250) : 0), '0');
        s += Digits(r, Uniform(r, 19, 320));
        long where = Uniform(r, -1, static_cast<long>(s.size()));
        if (where >= 0) s.insert(static_cast<std::size_t>(where), ".");
        s = Sign(r) + s;
        if (Uniform(r, 0, 1) == 0) s += ExponentText(r, Uniform(r, -400, 400));
        // Blanks in front, which may or may not count for the 255 characters.
        if (Uniform(r, 0, 2) == 0) s = std::string(static_cast<std::size_t>(Uniform(r, 1, 3)), " \t\n\r"[Uniform(r, 0, 3)]) + s;
        return s;
    });
    EXPECT_EQ(t.mismatches, 0);
    EXPECT_GT(t.overflows, 1000);
}

TEST(DecimalOracle, HugeAndTinyExponents) {
    Tally t = Compare(Many, 4, [](std::mt19937_64& r) {
        std::string s = Significand(r, Uniform(r, 1, 30));
        long width = Uniform(r, 1, 12);
        std::string e = Uniform(r, 0, 1) == 0 ? "E" : "d";
        e += Uniform(r, 0, 1) == 0 ? "-" : "+";
        std::string digits = Digits(r, width);
        if (Uniform(r, 0, 3) == 0) digits = std::string(static_cast<std::size_t>(Uniform(r, 1, 20)), '0') + digits;
        if (Uniform(r, 0, 5) == 0) digits = Uniform(r, 0, 1) == 0 ? "32767" : "32768";
        // Sometimes a long run of zeros in front moves the point far back.
        if (Uniform(r, 0, 3) == 0) s = "0." + std::string(static_cast<std::size_t>(Uniform(r, 100, 240)), '0') + s;
        return Sign(r) + s + e + digits;
    });
    EXPECT_EQ(t.mismatches, 0);
    EXPECT_GT(t.overflows, 1000);
    EXPECT_GT(t.zeros, 1000);
}

TEST(DecimalOracle, BlanksSignsAndStrayCharacters) {
    Tally t = Compare(Many, 5, [](std::mt19937_64& r) {
        static const char alphabet[] = "0123456789012345678901234567890123456789..+-eEdD \t\n\r&%!#xA,";
        std::string s;
        if (Uniform(r, 0, 1) == 0) {
            s = Scatter(r, Sign(r) + Significand(r, Uniform(r, 1, 24)) + ExponentText(r, Uniform(r, -30, 30)));
        } else {
            long length = Uniform(r, 0, 30);
            for (long i = 0; i < length; ++i) {
                s += alphabet[Uniform(r, 0, static_cast<long>(sizeof alphabet) - 1)];  // with its '\0'
            }
        }
        return s;
    });
    EXPECT_EQ(t.mismatches, 0);
}

TEST(DecimalOracle, RandomBytes) {
    Tally t = Compare(Many, 6, [](std::mt19937_64& r) {
        std::string s;
        long length = Uniform(r, 0, 12);
        for (long i = 0; i < length; ++i) {
            // Mostly characters a number is made of, with any byte among them.
            long pick = Uniform(r, 0, 3);
            s += pick == 0 ? static_cast<char>(Uniform(r, 0, 255)) : "0123456789.-+Ed \r"[Uniform(r, 0, 16)];
        }
        return s;
    });
    EXPECT_EQ(t.mismatches, 0);
}

TEST(DecimalOracle, SubnormalRange) {
    Tally t = Compare(Many, 7, [](std::mt19937_64& r) {
        long digits = Uniform(r, 1, 19);
        std::string s = Sign(r) + Digits(r, 1) + "." + Digits(r, digits - 1);
        return s + ExponentText(r, Uniform(r, -326, -305));
    });
    EXPECT_EQ(t.mismatches, 0);
    EXPECT_GT(t.subnormals, Many / 2);
}

TEST(DecimalOracle, NearTheLargestDouble) {
    Tally t = Compare(Many, 8, [](std::mt19937_64& r) {
        // A prefix of the largest double's digits, then random ones, in several layouts.
        const std::string& largest = LargestDoubleDigits();
        std::string digits = largest.substr(0, static_cast<std::size_t>(Uniform(r, 12, 18)));
        if (Uniform(r, 0, 3) == 0 && digits.back() != '0') digits.back() = static_cast<char>(digits.back() - 1);
        digits += Digits(r, Uniform(r, 0, 6));
        long shift = Uniform(r, -3, 3);
        // d.ddd form, or all digits as an integer with the exponent to match.
        std::string s;
        if (Uniform(r, 0, 1) == 0) {
            s = digits.substr(0, 1) + "." + digits.substr(1) + ExponentText(r, 308 + shift);
        } else {
            s = digits + ExponentText(r, 309 - static_cast<long>(digits.size()) + shift);
        }
        return Sign(r) + s;
    });
    EXPECT_EQ(t.mismatches, 0);
    EXPECT_GT(t.overflows, Many / 4);
}

// The exact decimal of the point halfway between a random double and the
// next one up, cut to a random number of digits around 18, and nudged.
TEST(DecimalOracle, NearHalfwayBetweenDoubles) {
    Tally t = Compare(Many, 9, [](std::mt19937_64& r) {
        std::uint64_t bits = r() & 0x7FFFFFFFFFFFFFFFu;
        if (Uniform(r, 0, 3) == 0) bits &= 0x000FFFFFFFFFFFFFu;                  // subnormal
        if (Uniform(r, 0, 3) == 0) bits = (bits & 0x000FFFFFFFFFFFFFu) | (static_cast<std::uint64_t>(Uniform(r, 1023 + 40, 1023 + 62)) << 52);
        if ((bits >> 52) >= 0x7FE) bits = 0x7FD0000000000000u | (bits & 0x000FFFFFFFFFFFFFu);
        double low = std::bit_cast<double>(bits);
        long double half = (static_cast<long double>(low) + std::nextafter(low, INFINITY)) / 2;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.30Le", half);
        std::string text = buffer;  // d.ddd...e±x
        std::string mantissa = text.substr(0, text.find('e'));
        std::string exponent = text.substr(text.find('e') + 1);
        std::string digits = mantissa.substr(0, 1) + mantissa.substr(2);
        std::size_t cut = static_cast<std::size_t>(Uniform(r, 15, 21));
        digits.resize(cut);
        // Nudge the last digit down or up, or keep it.
        long nudge = Uniform(r, -1, 1);
        if (nudge < 0 && digits.back() > '0') digits.back() = static_cast<char>(digits.back() - 1);
        if (nudge > 0 && digits.back() < '9') digits.back() = static_cast<char>(digits.back() + 1);
        return digits.substr(0, 1) + "." + digits.substr(1) + "e" + exponent;
    });
    EXPECT_EQ(t.mismatches, 0);
    EXPECT_GT(t.subnormals, 1000);
}

// An unsigned number below 2^128 in 32-bit limbs, lowest first: the products
// below need more than 64 bits, and not every host has a 128-bit integer.
struct Wide {
    std::uint32_t limb[4];
};

// a * m, cut to 128 bits.
Wide Product(const Wide& a, std::uint64_t m) {
    Wide r{};
    for (int half = 0; half < 2; ++half) {
        std::uint64_t factor = half ? m >> 32 : m & 0xFFFFFFFFu;
        std::uint64_t carry = 0;
        for (int i = 0; i + half < 4; ++i) {
            std::uint64_t t = std::uint64_t{a.limb[i]} * factor + r.limb[i + half] + carry;
            r.limb[i + half] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
    }
    return r;
}

int Length(const Wide& a) {
    for (int i = 3; i >= 0; --i)
        if (a.limb[i]) return 32 * i + 32 - std::countl_zero(a.limb[i]);
    return 0;
}

// The 64 bits from bit `from` up, and whether any bit below `from` is set.
std::uint64_t BitsFrom(const Wide& a, int from) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; i += 32) {
        int at = from + i, limb = at / 32, shift = at % 32;
        std::uint64_t word = limb < 4 ? a.limb[limb] >> shift : 0;
        if (shift && limb + 1 < 4) word |= std::uint64_t{a.limb[limb + 1]} << (32 - shift) & 0xFFFFFFFFu;
        bits |= (word & 0xFFFFFFFFu) << i;
    }
    return bits;
}
bool AnyBelow(const Wide& a, int from) {
    for (int i = 0; i < 4 && 32 * i < from; ++i) {
        std::uint32_t mask = from - 32 * i >= 32 ? 0xFFFFFFFFu : (1u << (from - 32 * i)) - 1;
        if (a.limb[i] & mask) return true;
    }
    return false;
}

// S * 10^P whose 64 leading bits of S * 5^P lie exactly halfway between two
// doubles, with a few more bits set below them: S * 5^P of 65 to 96 bits, so
// that those bits share a limb with the leading ones.
TEST(DecimalOracle, HalfwayWithLowBitsBelow) {
    // 5^P, and the largest S (at most 18 digits) with S * 5^P below 2^96.
    static Wide five[42];
    static std::uint64_t limit[42];
    five[0] = Wide{{1, 0, 0, 0}};
    for (int p = 1; p <= 41; ++p) {
        five[p] = Product(five[p - 1], 5);
        int room = 97 - Length(five[p]);  // S below 2^room keeps the product below 2^97
        std::uint64_t low = 1, high = room >= 60 ? 999999999999999999u : std::uint64_t{1} << room;
        while (low < high) {
            std::uint64_t middle = low + (high - low + 1) / 2;
            if (Length(Product(five[p], middle)) <= 96) low = middle; else high = middle - 1;
        }
        limit[p] = low;
    }
    Tally t = Compare(Many / 8, 11, [](std::mt19937_64& r) {
        for (;;) {
            long power = Uniform(r, 1, 41);
            std::uint64_t significand = std::uniform_int_distribution<std::uint64_t>(1, limit[power])(r);
            Wide value = Product(five[power], significand);
            int length = Length(value);
            if (length <= 64) continue;
            std::uint64_t window = BitsFrom(value, length - 64);
            bool below = AnyBelow(value, length - 64);
            if ((window & 0x7FF) == 0x400 && below) return std::to_string(significand) + "E" + std::to_string(power);
        }
    });
    EXPECT_EQ(t.mismatches, 0);
}

// Halfway points that have at most 18 digits: exact ties, which go to the
// even neighbour.
TEST(DecimalOracle, ExactTies) {
    Tally t = Compare(Many, 10, [](std::mt19937_64& r) {
        // Doubles from 2^51 to 2^60: halfway points of at most 18 digits (some 19).
        std::uint64_t bits = (static_cast<std::uint64_t>(Uniform(r, 1023 + 51, 1023 + 59)) << 52) | (r() & 0x000FFFFFFFFFFFFFu);
        double low = std::bit_cast<double>(bits);
        long double half = (static_cast<long double>(low) + std::nextafter(low, INFINITY)) / 2;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.3Lf", half);
        std::string s = buffer;
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        if (Uniform(r, 0, 2) == 0) {
            // The same value with the point moved into an exponent.
            std::size_t dot = s.find('.');
            std::string whole = dot == std::string::npos ? s : s.substr(0, dot) + s.substr(dot + 1);
            long places = dot == std::string::npos ? 0 : static_cast<long>(s.size() - dot - 1);
            s = "0." + whole + "E" + std::to_string(static_cast<long>(whole.size()) - places);
        }
        return Sign(r) + s;
    });
    EXPECT_EQ(t.mismatches, 0);
}

}  // namespace
