// The decimal reader on any bytes, against an exact reference of its rules:
// ReadDecimal on the bytes as they come, and TextToNumber on them as a text
// of the simulated PC (its working copy, its error 6 for an overflow, its
// error 14 for a text of the longest length).
//
// The reference reads the text its own way: the leading blanks skipped, 255
// characters kept, every blank inside removed, then the sign, the digits
// with their point and the exponent picked out; the digits after the 18th
// significant one dropped, each counting for a power of ten. The value
// S * 10^P is then a fraction of two exact integers, tested against the
// largest double as an integer, (2^53 - 1) * 2^971, and rounded to the
// nearest double, ties to even, by long division.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/sim.h"
#include "runtime/console.h"
#include "runtime/conversion.h"
#include "runtime/machine_state.h"
#include "runtime/number/decimal.h"
#include "runtime/program.h"
#include "runtime/startup.h"
#include "runtime/testing.h"
#include "runtime/text.h"
#include "tests/fuzz/exact.h"
#include "tests/fuzz/fuzz.h"

namespace {

struct Expected {
    bool overflow;
    std::uint64_t bits;
};

struct Written {
    bool negative = false;
    std::string digits;  // significant digits, at most 18, the first not 0; empty for zero
    long power = 0;      // the value is digits * 10^power
};

bool Digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

Written ReadWritten(const std::uint8_t* data, std::size_t size) {
    std::size_t start = 0;
    while (start < size && (data[start] == ' ' || data[start] == '\t' || data[start] == '\n')) ++start;
    std::string s;
    for (std::size_t i = start; i < size && i < start + 255; ++i) {
        std::uint8_t c = data[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += static_cast<char>(c);
    }
    Written w;
    std::size_t j = 0;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) w.negative = s[j++] == '-';
    std::string all;
    long beforePoint = -1;
    for (; j < s.size(); ++j) {
        if (Digit(static_cast<std::uint8_t>(s[j]))) all += s[j];
        else if (s[j] == '.' && beforePoint < 0) beforePoint = static_cast<long>(all.size());
        else break;
    }
    if (beforePoint < 0) beforePoint = static_cast<long>(all.size());
    long exponent = 0;
    bool exponentNegative = false;
    if (j < s.size() && (s[j] == 'E' || s[j] == 'e' || s[j] == 'D' || s[j] == 'd')) {
        ++j;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponentNegative = s[j++] == '-';
        for (; j < s.size() && Digit(static_cast<std::uint8_t>(s[j])); ++j)
            exponent = std::min(exponent * 10 + (s[j] - '0'), 32767L);
    }
    std::size_t first = all.find_first_not_of('0');
    if (first == std::string::npos) return Written{};
    // all * 10^(beforePoint - all.size()), the leading zeros changing nothing.
    w.power = beforePoint - static_cast<long>(all.size());
    w.digits = all.substr(first);
    if (w.digits.size() > 18) {
        w.power += static_cast<long>(w.digits.size()) - 18;
        w.digits.resize(18);
    }
    w.power += exponentNegative ? -exponent : exponent;
    return w;
}

const exact::Natural& LargestDouble() {
    static const exact::Natural largest = exact::Natural((std::uint64_t{1} << 53) - 1).Shifted(971);
    return largest;
}

Expected Reference(const Written& w) {
    if (w.digits.empty()) return {false, 0};
    std::uint64_t sign = w.negative ? std::uint64_t{1} << 63 : 0;
    long magnitude = static_cast<long>(w.digits.size()) + w.power;  // value < 10^magnitude
    // Far outside the doubles: at least 10^320, or below 10^-360 (half the
    // smallest subnormal is 2.47E-324).
    if (magnitude - 1 >= 320) return {true, 0};
    if (magnitude < -360) return {false, sign};
    exact::Natural numerator(std::stoull(w.digits));
    exact::Natural denominator(1);
    if (w.power >= 0) numerator = exact::Multiply(numerator, exact::PowerOf(10, w.power));
    else denominator = exact::PowerOf(10, -w.power);
    if (exact::Compare(numerator, exact::Multiply(denominator, LargestDouble())) >= 0) return {true, 0};
    // 2^e <= value < 2^(e+1).
    long e = numerator.BitLength() - denominator.BitLength();
    bool below = e >= 0 ? exact::Compare(numerator, denominator.Shifted(e)) < 0
                        : exact::Compare(numerator.Shifted(-e), denominator) < 0;
    if (below) --e;
    long unit = std::max(e, -1022L) - 52;  // the power of two of the last bit kept
    exact::Natural n = unit >= 0 ? numerator : numerator.Shifted(-unit);
    exact::Natural d = unit >= 0 ? denominator.Shifted(unit) : denominator;
    std::uint64_t q = exact::Quotient(n, d, 54);
    int half = exact::Compare(n.Shifted(1), d);
    if (half > 0 || (half == 0 && (q & 1))) ++q;
    if (q == std::uint64_t{1} << 53) {
        q >>= 1;
        ++unit;
    }
    std::uint64_t bits = q < (std::uint64_t{1} << 52)
                             ? q  // subnormal (2^52 after rounding is the smallest normal)
                             : (static_cast<std::uint64_t>(unit + 52 + 1023) << 52) | (q - (std::uint64_t{1} << 52));
    return {false, sign | bits};
}

std::string Show(const Expected& e) { return e.overflow ? "overflow" : fuzz::Hex(e.bits); }

alignas(8) std::uint8_t textSpace[0x20000];

// TextToNumber on the simulated PC: the number's bits, or the error it ended with.
struct Converted {
    int error;  // 0: none
    std::uint64_t bits;
};

Converted ConvertOnThePc(const std::uint8_t* data, std::uint16_t length) {
    sim::Reset();
    ResetStartUpState();
    ClearProgramVariables();
    InitConsole();
    SetRedirectFlags();
    InitTextSpace(textSpace, textSpace + sizeof textSpace);
    // An empty text is the shared one, as every empty text of the program is.
    Text text{length, data};
    try {
        return {0, TextToNumber(length == 0 ? &EmptyText : &text).bits};
    } catch (const sim::Terminated& t) {
        return {t.code, 0};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFF) return 0;
    std::vector<std::uint8_t> copy(data, data + size);  // exactly as long as the text: overreads show
    const std::uint8_t* chars = copy.data();
    auto length = static_cast<std::uint16_t>(size);
    Expected want = Reference(ReadWritten(chars, size));

    std::uint64_t bits = 0x5A5A5A5A5A5A5A5Au;
    DecimalStatus status = ReadDecimal(chars, length, &bits);
    Expected got{status == DecimalStatus::Overflow, status == DecimalStatus::Overflow ? 0 : bits};
    FUZZ_EXPECT(got.overflow == want.overflow && got.bits == want.bits,
                "ReadDecimal " + fuzz::Quoted(chars, size) + " gives " + Show(got) + ", the reference " + Show(want));
    FUZZ_EXPECT(status != DecimalStatus::Overflow || bits == 0x5A5A5A5A5A5A5A5Au,
                "ReadDecimal wrote its result on an overflow: " + fuzz::Quoted(chars, size));

    Converted c = ConvertOnThePc(chars, length);
    int wantError = length == 0xFFFF ? 14 : want.overflow ? 6 : 0;
    FUZZ_EXPECT(c.error == wantError && (wantError != 0 || c.bits == want.bits),
                "TextToNumber " + fuzz::Quoted(chars, size) + " ends with error " + std::to_string(c.error) + " giving " +
                    fuzz::Hex(c.bits) + "; the reference: error " + std::to_string(wantError) + ", " + Show(want));
    FUZZ_EXPECT(LiveTemporaries() == 0 || wantError != 0, "TextToNumber left a temporary text behind");
    return 0;
}
