// FormatNumber against an oracle built on the host libc's exact decimal digits.
//
// printf("%.Ne") rounds the exact binary value at digit N + 1. When the digits it gives after the
// 17th are not all zeros, no rounding carry reached the 17th, so its first 17 digits are the exact
// value's, truncated; otherwise the oracle asks again for 767 significant digits, which is every
// digit that a double can have. The two roundings (half up at 16 digits, then half up at the
// precision) and the fixed or exponent layout are done here again, on strings, independently of the
// code under test. Integers go against printf("%d").
#include "runtime/number/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Printed(std::uint64_t value, NumberKind kind) {
    NumberText text;
    std::memset(&text, 0xAA, sizeof text);
    FormatNumber(value, kind, text);
    if (text.length > sizeof text.chars) return "<length " + std::to_string(text.length) + ">";
    return std::string(reinterpret_cast<const char*>(text.chars), text.length);
}

// value = 0.digits * 10^point, digits without leading zeros.
struct Decimal {
    std::string digits;
    int point;
};

Decimal ParseE(const char* text) {
    // d.ddd...e±XX
    Decimal d;
    const char* p = text;
    d.digits += *p++;
    if (*p == '.') ++p;
    while (*p >= '0' && *p <= '9') d.digits += *p++;
    EXPECT_EQ(*p, 'e') << text;
    d.point = std::atoi(p + 1) + 1;
    return d;
}

// The first 17 significant digits of |v| (finite, not zero), truncated. `exact` is a number of
// significant digits that holds the whole expansion: 767 for any double, 112 for a single.
Decimal First17(double v, int exact) {
    char buffer[800];
    std::snprintf(buffer, sizeof buffer, "%.40e", std::fabs(v));
    Decimal d = ParseE(buffer);
    if (d.digits.find_first_not_of('0', 17) == std::string::npos) {
        std::snprintf(buffer, sizeof buffer, "%.*e", exact - 1, std::fabs(v));
        d = ParseE(buffer);
    }
    d.digits.resize(17);
    return d;
}

void DropTrailingZeros(std::string& digits) {
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// Half up at `keep` digits, then trailing zeros off.
void RoundTo(Decimal& d, std::size_t keep) {
    if (d.digits.size() > keep) {
        bool up = d.digits[keep] >= '5';
        d.digits.erase(keep);
        if (up) {
            std::size_t i = keep;
            while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
            if (i == 0) {
                d.digits.insert(d.digits.begin(), '1');
                ++d.point;
            } else {
                ++d.digits[i - 1];
            }
        }
    }
    DropTrailingZeros(d.digits);
}

std::string Layout(const Decimal& d, int precision, char letter) {
    int n = static_cast<int>(d.digits.size());
    int e = d.point - n;
    if (std::abs(e) > precision || d.point > precision) {
        int exponent = d.point - 1;
        std::string text = d.digits.substr(0, 1);
        if (n > 1) text += "." + d.digits.substr(1);
        char tail[16];
        std::snprintf(tail, sizeof tail, "%c%c%02d", letter, exponent < 0 ? '-' : '+', std::abs(exponent));
        return text + tail;
    }
    if (d.point >= n) return d.digits + std::string(static_cast<std::size_t>(d.point - n), '0');
    if (d.point > 0) return d.digits.substr(0, static_cast<std::size_t>(d.point)) + "." + d.digits.substr(static_cast<std::size_t>(d.point));
    return "." + std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
}

std::string OracleReal(double v, bool negative, int precision, char letter, int exact) {
    if (v == 0) return " 0";
    Decimal d = First17(v, exact);
    RoundTo(d, 16);
    RoundTo(d, static_cast<std::size_t>(precision));
    std::string text = negative ? "-" : " ";
    text += Layout(d, precision, letter);
    return text;
}

std::string OracleSingle(std::uint32_t bits) {
    float f = std::bit_cast<float>(bits);
    bool negative = bits >> 31;
    if (std::isinf(f)) return negative ? "-1.#INF" : " 1.#INF";
    if (std::isnan(f)) return bits == 0xFFC00000u ? "-1.#IND" : negative ? "-1.#NAN" : " 1.#NAN";
    return OracleReal(static_cast<double>(f), negative, 7, 'E', 112);
}

std::string OracleDouble(std::uint64_t bits) {
    double v = std::bit_cast<double>(bits);
    bool negative = bits >> 63;
    if (std::isinf(v)) return negative ? "-1.#INF" : " 1.#INF";
    if (std::isnan(v)) return bits == 0xFFF8000000000000u ? "-1.#IND" : negative ? "-1.#NAN" : " 1.#NAN";
    return OracleReal(v, negative, 16, 'D', 767);
}

// Checks inputs [0, count) on every core; gives the number of mismatches and shows the first few.
template <class Check>
std::uint64_t CountMismatches(std::uint64_t count, Check check) {
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> mismatches{0};
    std::mutex shown;
    int left = 20;
    std::vector<std::thread> pool;
    constexpr std::uint64_t kChunk = 1 << 16;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            std::string got, want;
            for (;;) {
                std::uint64_t begin = next.fetch_add(kChunk);
                if (begin >= count) return;
                std::uint64_t end = std::min(count, begin + kChunk);
                for (std::uint64_t i = begin; i < end; ++i) {
                    std::string what;
                    if (check(i, got, want, what)) continue;
                    ++mismatches;
                    std::lock_guard lock(shown);
                    if (left > 0) {
                        --left;
                        ADD_FAILURE() << what << ": got \"" << got << "\", want \"" << want << "\"";
                    }
                }
            }
        });
    }
    for (auto& t : pool) t.join();
    return mismatches;
}

std::string Hex(std::uint64_t v) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(v));
    return buffer;
}

std::uint64_t CheckSingles(const std::vector<std::uint32_t>& inputs) {
    return CountMismatches(inputs.size(), [&](std::uint64_t i, std::string& got, std::string& want,
                                              std::string& what) {
        std::uint32_t bits = inputs[static_cast<std::size_t>(i)];
        got = Printed(bits, NumberKind::Single);
        want = OracleSingle(bits);
        if (got == want) return true;
        what = "single " + Hex(bits);
        return false;
    });
}

std::uint64_t CheckDoubles(const std::vector<std::uint64_t>& inputs) {
    return CountMismatches(inputs.size(), [&](std::uint64_t i, std::string& got, std::string& want,
                                              std::string& what) {
        std::uint64_t bits = inputs[static_cast<std::size_t>(i)];
        got = Printed(bits, NumberKind::Double);
        want = OracleDouble(bits);
        if (got == want) return true;
        what = "double " + Hex(bits);
        return false;
    });
}

// Bit patterns from `center - radius` to `center + radius`, with both signs.
template <class Bits>
void AddAround(std::vector<Bits>& to, Bits center, Bits radius, Bits signBit) {
    Bits magnitude = center & (signBit - 1);
    Bits low = magnitude > radius ? magnitude - radius : 0;
    for (Bits m = low; m <= magnitude + radius; ++m) {
        to.push_back(m);
        to.push_back(m | signBit);
    }
}

std::uint32_t SingleNear(const char* text) { return std::bit_cast<std::uint32_t>(std::strtof(text, nullptr)); }
std::uint64_t DoubleNear(const char* text) { return std::bit_cast<std::uint64_t>(std::strtod(text, nullptr)); }

std::vector<std::uint32_t> SingleInputs() {
    std::vector<std::uint32_t> in;
    std::mt19937 random(20240601);
    constexpr std::uint32_t kSign = 0x80000000u;
    // Every exponent, both signs (zeros, denormals, infinities and not-a-numbers among them): the
    // first and last significands of the binade and random ones.
    for (std::uint32_t e = 0; e < 256; ++e) {
        for (std::uint32_t f = 0; f < 2048; ++f) {
            for (std::uint32_t s : {0u, kSign}) {
                in.push_back(s | e << 23 | f);
                in.push_back(s | e << 23 | (0x7FFFFFu - f));
                in.push_back(s | e << 23 | (random() & 0x7FFFFFu));
            }
        }
    }
    // Around every power of ten in range, where the digit count and the form change.
    char text[64];
    for (int j = -46; j <= 38; ++j) {
        std::snprintf(text, sizeof text, "1e%d", j);
        AddAround<std::uint32_t>(in, SingleNear(text), 6000, kSign);
    }
    // Around the halfway points of seven-digit rounding, where a carry runs through nines into a new
    // power of ten or not.
    for (int j = -52; j <= 32; ++j) {
        for (const char* nines : {"9999999", "1999999", "9899999", "1000000"}) {
            std::snprintf(text, sizeof text, "%s5e%d", nines, j);
            AddAround<std::uint32_t>(in, SingleNear(text), 400, kSign);
        }
        for (int r = 0; r < 3000; ++r) {
            std::snprintf(text, sizeof text, "%u5e%d", static_cast<unsigned>(1000000u + random() % 9000000u), j);
            AddAround<std::uint32_t>(in, SingleNear(text), 3, kSign);
        }
    }
    // Around the halfway points of sixteen-digit rounding.
    for (int r = 0; r < 200000; ++r) {
        std::snprintf(text, sizeof text, "%u%09u5e%d", static_cast<unsigned>(1000000u + random() % 9000000u),
                      static_cast<unsigned>(random() % 1000000000u),
                      static_cast<int>(random() % 84) - 61);
        AddAround<std::uint32_t>(in, SingleNear(text), 1, kSign);
    }
    // Whole numbers, the common case.
    for (std::uint32_t w = 0; w < 200000; ++w) {
        in.push_back(std::bit_cast<std::uint32_t>(static_cast<float>(w)));
        in.push_back(std::bit_cast<std::uint32_t>(-static_cast<float>(w)));
    }
    // And anything.
    while (in.size() < 12000000) in.push_back(static_cast<std::uint32_t>(random()));
    return in;
}

std::vector<std::uint64_t> DoubleInputs() {
    std::vector<std::uint64_t> in;
    std::mt19937_64 random(19950315);
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;
    for (std::uint64_t e = 0; e < 2048; ++e) {
        for (std::uint64_t f = 0; f < 24; ++f) {
            for (std::uint64_t s : {std::uint64_t{0}, kSign}) {
                in.push_back(s | e << 52 | f);
                in.push_back(s | e << 52 | (kFraction - f));
                in.push_back(s | e << 52 | (random() & kFraction));
            }
        }
    }
    char text[64];
    for (int j = -324; j <= 308; ++j) {
        std::snprintf(text, sizeof text, "1e%d", j);
        AddAround<std::uint64_t>(in, DoubleNear(text), 150, kSign);
    }
    for (int j = -340; j <= 292; ++j) {
        std::snprintf(text, sizeof text, "99999999999999995e%d", j);
        AddAround<std::uint64_t>(in, DoubleNear(text), 20, kSign);
        for (int r = 0; r < 60; ++r) {
            std::snprintf(text, sizeof text, "%llu5e%d",
                          static_cast<unsigned long long>(1000000000000000ull + random() % 9000000000000000ull), j);
            AddAround<std::uint64_t>(in, DoubleNear(text), 2, kSign);
        }
    }
    // Halfway points that a double holds exactly: the sixteenth digit rounds half up.
    for (int r = 0; r < 20000; ++r) {
        double whole = static_cast<double>(1000000000000000ull + random() % 9000000000000000ull);
        in.push_back(std::bit_cast<std::uint64_t>(whole + 0.5));
        in.push_back(std::bit_cast<std::uint64_t>(-(whole + 0.5)));
        in.push_back(std::bit_cast<std::uint64_t>(std::ldexp(whole + 0.5, -static_cast<int>(random() % 40))));
    }
    while (in.size() < 1200000) in.push_back(random());
    return in;
}

TEST(FormatNumberOracle, OracleAgreesWithKnownTexts) {
    // The oracle itself, on texts worked out by hand.
    EXPECT_EQ(OracleSingle(std::bit_cast<std::uint32_t>(1234.5678f)), " 1234.568");
    EXPECT_EQ(OracleSingle(std::bit_cast<std::uint32_t>(0.00000015f)), " 1.5E-07");
    EXPECT_EQ(OracleSingle(std::bit_cast<std::uint32_t>(0.0000001f)), " .0000001");
    EXPECT_EQ(OracleSingle(std::bit_cast<std::uint32_t>(10000000.0f)), " 1E+07");
    EXPECT_EQ(OracleDouble(std::bit_cast<std::uint64_t>(DBL_MAX)), " 1.797693134862316D+308");
    EXPECT_EQ(OracleDouble(std::bit_cast<std::uint64_t>(1234567890123456.5)), " 1234567890123457");
}

TEST(FormatNumberOracle, SinglesAgreeWithLibcDigits) {
    std::vector<std::uint32_t> inputs = SingleInputs();
    ASSERT_GE(inputs.size(), 10000000u);
    EXPECT_EQ(CheckSingles(inputs), 0u) << "of " << inputs.size() << " singles";
}

TEST(FormatNumberOracle, DoublesAgreeWithLibcDigits) {
    std::vector<std::uint64_t> inputs = DoubleInputs();
    ASSERT_GE(inputs.size(), 1000000u);
    EXPECT_EQ(CheckDoubles(inputs), 0u) << "of " << inputs.size() << " doubles";
}

TEST(FormatNumberOracle, IntegersAgreeWithPrintf) {
    auto check = [](std::uint64_t value, NumberKind kind, std::int64_t number) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(number));
        std::string want = number < 0 ? buffer : std::string(" ") + buffer;
        return Printed(value, kind) == want;
    };
    int bad = 0;
    for (std::int32_t v = -32768; v <= 32767; ++v) {
        // Only the low 16 bits count.
        if (!check(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)), NumberKind::Int16, v)) ++bad;
        if (!check(static_cast<std::uint16_t>(v) | 0xABCD0000u, NumberKind::Int16, v)) ++bad;
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 1000000; ++i) {
        std::int32_t v = static_cast<std::int32_t>(random() >> (random() % 33));
        if (!check(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)), NumberKind::Int32, v)) ++bad;
        if (!check(static_cast<std::uint32_t>(v), NumberKind::Int32, v)) ++bad;
    }
    for (std::int64_t v : {std::int64_t{INT32_MIN}, std::int64_t{INT32_MIN} + 1, std::int64_t{INT32_MAX},
                           std::int64_t{0}, std::int64_t{-1}}) {
        if (!check(static_cast<std::uint64_t>(v), NumberKind::Int32, v)) ++bad;
    }
    EXPECT_EQ(bad, 0);
}

// Every one of the 2^32 singles; not part of the normal run (minutes on many cores):
//   kav_oracle_tests --gtest_also_run_disabled_tests --gtest_filter='*EverySingle*'
TEST(FormatNumberOracle, DISABLED_EverySingle) {
    std::uint64_t mismatches = CountMismatches(
        std::uint64_t{1} << 32, [](std::uint64_t i, std::string& got, std::string& want, std::string& what) {
            auto bits = static_cast<std::uint32_t>(i);
            got = Printed(bits, NumberKind::Single);
            want = OracleSingle(bits);
            if (got == want) return true;
            what = "single " + Hex(bits);
            return false;
        });
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
