#include "runtime/number/decimal.h"

#include "runtime/number/bignum.h"

#include <bit>
#include <cstdint>

// How a number is read.
//
// The text gives a sign, an integer S of at most 18 significant digits (the
// digits after the 18th are zeros, dropped without rounding) and a power of
// ten P that collects the point position, the dropped digits and the exponent.
// The value is S * 10^P, and the result is its correctly rounded double.
//
// S * 10^P is written as a 64-bit window W holding its leading bits, a
// binary exponent E and a sticky flag for any bit below the window, so that
// the value lies in [W * 2^E, (W + 1) * 2^E) and equals W * 2^E only when the
// flag is clear. Rounding that window gives the correct double for normal and
// subnormal results alike.
//   P = 0: W is S itself, shifted up; this is the path of the program's own
//          two-digit fields ("03", "95").
//   Otherwise the value is first bounded: 10^P = 5^P * 2^P, with 5^P the
//          product of a table entry 5^(27j) and an exact 5^m (m < 27). The
//          table holds 64-bit windows that are low by less than one unit,
//          so that two 64 x 64 products give an L with the value in
//          [L, L + 3S). When L and L + 3S round to the same double (in all
//          but a few cases in a thousand: those near a rounding boundary) that
//          double is the answer.
//   Else it is computed exactly with big numbers: for P > 0, S * 5^P, the
//          2^P going to E; for P < 0, S / 5^-P divided out bit by bit to 64
//          quotient bits, with the remainder as the sticky flag (shift and
//          subtract: no divide instruction is needed).
// Powers that lie wholly outside the range of doubles are decided from the
// digit count alone, so that 1E32767 and 1E-32767 cost no more than 1E10.
// The big numbers (runtime/number/bignum.h) stay below 2^832.
//
// Overflow. The error is due when the magnitude reaches or exceeds the
// largest finite double, DBL_MAX = (2^53 - 1) * 2^971 = 1.797693134862315708...E+308.
// The test is made on the decimal value as read (after the 18-digit cut), not
// on its rounded double: 1.7976931348623157E308 lies below DBL_MAX and gives
// DBL_MAX, while 1.7976931348623158E308 lies above it and overflows, although
// it would round to DBL_MAX. No value read can equal DBL_MAX: S * 10^P is
// divisible by at most 2^(59 + P), P <= 308, and DBL_MAX by 2^971; so
// "reaches" and "exceeds" coincide. Every value below DBL_MAX rounds to at
// most DBL_MAX, so rounding never gives infinity.
//
// Underflow raises nothing: a value below the smallest subnormal's half goes
// to a zero of the number's sign ("-1E-400" gives -0). A text whose digits are
// all zeros gives +0 ("-0", "-0E5").
//
// Characters the number never continues with, such as "&", "%", "!" and "#",
// simply end it: "&H10" gives 0 and "12%" gives 12.

namespace {

using std::int32_t;
using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

constexpr uint32_t MaxNumberChars = 255;
constexpr int MaxSignificantDigits = 18;
constexpr int32_t MaxExponent = 32767;

// S < 10^18 has at most 18 digits; with D of them S * 10^P lies in
// [10^(D - 1 + P), 10^(D + P)). From 10^309 on it is above DBL_MAX; below
// 10^-324 it is below half the smallest subnormal (2^-1075 = 2.47E-324).
constexpr int32_t FirstOverflowPower = 309;
constexpr int32_t LastZeroPower = -324;

constexpr uint64_t SignBit = uint64_t{1} << 63;
// DBL_MAX as a 64-bit window: 0xFFFFFFFFFFFFF800 * 2^960.
constexpr uint64_t LargestWindow = 0xFFFFFFFFFFFFF800u;
constexpr int32_t LargestWindowExponent = 960;

bool IsLeadingBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Rounded {
    DecimalStatus status;
    uint64_t bits;  // 0 with Overflow
};

// Rounds the value [window * 2^exponent, (window + 1) * 2^exponent), exact
// when !sticky, to the nearest double, ties to even. The top bit of window
// is set.
Rounded Round(uint64_t window, int32_t exponent, bool sticky, bool negative) {
    // The value lies in [2^top, 2^(top + 1)).
    int32_t top = exponent + 63;
    if (top > LargestWindowExponent + 63 ||
        (top == LargestWindowExponent + 63 && window >= LargestWindow)) {
        return {DecimalStatus::Overflow, 0};
    }
    int32_t biased = top + 1023;
    // The window bits below the last one the double keeps: 11 for a normal
    // result, more for a subnormal one.
    int32_t dropped = biased >= 1 ? 11 : 12 - biased;
    uint64_t mantissa = 0;
    if (dropped < 64) {
        mantissa = window >> dropped;
        uint64_t rest = window << (64 - dropped);  // the first dropped bit on top
        if (rest > SignBit || (rest == SignBit && (sticky || (mantissa & 1) != 0))) ++mantissa;
    } else if (dropped == 64) {
        // Only the rounding bit is left: it is the window's top bit, always set.
        if (window > SignBit || sticky) mantissa = 1;
    }
    // Past 64 the value is below half the smallest subnormal: zero.
    // The mantissa of a normal result carries its leading bit: added to the
    // exponent field below, it also carries a rounding overflow into it.
    uint64_t magnitude = biased >= 1 ? (static_cast<uint64_t>(biased - 1) << 52) + mantissa : mantissa;
    return {DecimalStatus::Ok, negative ? magnitude | SignBit : magnitude};
}

using bignum::Big;

// The leading 64 bits of b (not zero) as a window with its top bit set;
// returns the exponent of the window's lowest bit.
constexpr int32_t LeadingWindow(const Big& b, uint64_t* window, bool* sticky) {
    int32_t length = bignum::BitLength(b);
    if (length <= 64) {
        *window = bignum::Bits64(b, 0) << (64 - length);
        *sticky = false;
        return length - 64;
    }
    int32_t low = length - 64;
    *window = bignum::Bits64(b, low);
    *sticky = bignum::AnyBelow(b, low);
    return low;
}

// The leading 64 bits of numerator / divisor (neither zero) as a window with
// its top bit set; returns the exponent of the window's lowest bit. Both
// numbers are used up.
constexpr int32_t QuotientWindow(Big& numerator, Big& divisor, uint64_t* window, bool* sticky) {
    // Both brought to the same bit length, and the numerator doubled once
    // more if it is still the smaller, so that the quotient lies in [1, 2).
    int32_t exponent = -63;
    int32_t numeratorLength = bignum::BitLength(numerator);
    int32_t divisorLength = bignum::BitLength(divisor);
    if (numeratorLength < divisorLength) {
        bignum::ShiftLeft(numerator, divisorLength - numeratorLength);
        exponent -= divisorLength - numeratorLength;
    } else {
        bignum::ShiftLeft(divisor, numeratorLength - divisorLength);
        exponent += numeratorLength - divisorLength;
    }
    if (!bignum::NotBelow(numerator, divisor)) {
        bignum::ShiftLeft(numerator, 1);
        exponent -= 1;
    }
    *window = bignum::QuotientBits(numerator, divisor, 64);
    *sticky = numerator.size != 0;
    return exponent;
}

// The leading 64 bits of significand * 5^power (significand not zero),
// computed exactly, as a window with its top bit set; returns the exponent of
// the window's lowest bit.
constexpr int32_t ScaledWindow(uint64_t significand, int32_t power, uint64_t* window, bool* sticky) {
    Big value;
    bignum::Set(value, significand);
    if (power >= 0) {
        bignum::MultiplyPowerOfFive(value, power);
        return LeadingWindow(value, window, sticky);
    }
    Big divisor;
    bignum::Set(divisor, 1);
    bignum::MultiplyPowerOfFive(divisor, -power);
    return QuotientWindow(value, divisor, window, sticky);
}

// 5^(27j) for j from -13 to 11 as 64-bit windows, truncated: 5^(27j) lies in
// [window, window + 1) * 2^exponent. With 5^m, m < 27, they give every 5^P for
// P from -351 to 323. Computed by the compiler.
constexpr int32_t PowerStep = 27;
constexpr int32_t LowestStep = -13;
constexpr int32_t HighestStep = 11;
constexpr int StepCount = HighestStep - LowestStep + 1;
static_assert(LowestStep * PowerStep <= LastZeroPower - MaxSignificantDigits + 1);
static_assert(HighestStep * PowerStep + PowerStep - 1 >= FirstOverflowPower - 1);

struct FivePowers {
    uint64_t window[StepCount];
    std::int16_t exponent[StepCount];
};

constexpr FivePowers MakeFivePowers() {
    FivePowers powers{};
    for (int i = 0; i < StepCount; ++i) {
        bool sticky = false;
        powers.exponent[i] =
            static_cast<std::int16_t>(ScaledWindow(1, (LowestStep + i) * PowerStep, &powers.window[i], &sticky));
    }
    return powers;
}

constexpr FivePowers Fives = MakeFivePowers();
static_assert(Fives.window[-LowestStep] == SignBit && Fives.exponent[-LowestStep] == -63);       // 5^0
static_assert(Fives.window[-LowestStep + 1] == 7450580596923828125u << 1);                      // 5^27
static_assert(Fives.window[-LowestStep - 1] == 0x9E74D1B791E07E48u && Fives.exponent[-LowestStep - 1] == -126);  // 5^-27
static_assert(Fives.window[0] == 0x8049A4AC0C5811AEu && Fives.exponent[0] == -878);                          // 5^-351
static_assert(Fives.window[StepCount - 1] == 0xC3B8358109E84F07u && Fives.exponent[StepCount - 1] == 626);  // 5^297

struct Wide {
    uint64_t high;
    uint64_t low;
};

// a * b from four 32 x 32 products.
Wide MultiplyFull(uint64_t a, uint64_t b) {
    uint64_t a0 = static_cast<uint32_t>(a), a1 = a >> 32;
    uint64_t b0 = static_cast<uint32_t>(b), b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    uint64_t middle = (p00 >> 32) + static_cast<uint32_t>(p01) + static_cast<uint32_t>(p10);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | static_cast<uint32_t>(p00)};
}

// Rounds x * 2^scale, x exact and at least 2^63.
Rounded RoundWide(const Wide& x, int32_t scale, bool negative) {
    if (x.high == 0) return Round(x.low, scale, false, negative);
    int lead = std::countl_zero(x.high);
    uint64_t window = lead == 0 ? x.high : (x.high << lead) | (x.low >> (64 - lead));
    return Round(window, scale + 64 - lead, (x.low << lead) != 0, negative);
}

// The double of significand * 10^power from bounds on its value, when they
// decide it.
bool RoundBounded(uint64_t significand, int32_t power, bool negative, Rounded* result) {
    int32_t step = power >= 0 ? power / PowerStep : -((PowerStep - 1 - power) / PowerStep);
    int32_t m = power - step * PowerStep;
    int i = step - LowestStep;
    uint64_t fiveToM = bignum::FivePower64(m);
    // 5^P lies in [f, f + 5^m) * 2^exponent, f >= 2^63 * 5^m. Cut to its
    // leading 64 bits `factor`, with `shift` bits dropped, that is
    // [factor, factor + 3) * 2^(exponent + shift), since 5^m < 2^(shift + 1).
    Wide f = MultiplyFull(Fives.window[i], fiveToM);
    uint64_t factor = f.low;
    int32_t shift = 0;
    if (f.high != 0) {
        int lead = std::countl_zero(f.high);
        shift = 64 - lead;
        factor = lead == 0 ? f.high : (f.high << lead) | (f.low >> shift);
    }
    Wide low = MultiplyFull(significand, factor);
    Wide high = low;
    high.low += 3 * significand;
    if (high.low < low.low) ++high.high;
    int32_t scale = Fives.exponent[i] + shift + power;
    Rounded below = RoundWide(low, scale, negative);
    Rounded above = RoundWide(high, scale, negative);
    if (below.status != above.status || below.bits != above.bits) return false;
    *result = below;
    return true;
}

// The double of significand * 10^power computed exactly.
Rounded RoundExact(uint64_t significand, int32_t power, bool negative) {
    uint64_t window;
    bool sticky;
    int32_t exponent = ScaledWindow(significand, power, &window, &sticky);
    return Round(window, exponent + power, sticky, negative);
}

// The double of significand * 10^power, significand not zero with `digits`
// decimal digits.
Rounded Convert(uint64_t significand, int digits, int32_t power, bool negative) {
    if (power == 0) {
        int shift = std::countl_zero(significand);
        return Round(significand << shift, -shift, false, negative);
    }
    if (digits - 1 + power >= FirstOverflowPower) return {DecimalStatus::Overflow, 0};
    if (digits + power <= LastZeroPower) return {DecimalStatus::Ok, negative ? SignBit : 0};
    Rounded result;
    if (RoundBounded(significand, power, negative, &result)) return result;
    return RoundExact(significand, power, negative);
}

}  // namespace

DecimalStatus ReadDecimal(const uint8_t* chars, std::uint16_t length, uint64_t* bits) {
    uint32_t at = 0;
    while (at < length && IsLeadingBlank(chars[at])) ++at;
    uint32_t end = length - at > MaxNumberChars ? at + MaxNumberChars : length;

    enum class Part : uint8_t { Sign, Significand, ExponentSign, ExponentDigits };
    Part part = Part::Sign;
    bool negative = false;
    bool point = false;
    bool exponentNegative = false;
    uint64_t significand = 0;
    int digits = 0;        // significant digits in significand
    int32_t scale = 0;     // power of ten from the point and the dropped digits
    int32_t exponent = 0;  // the written exponent, at most MaxExponent
    for (; at < end; ++at) {
        uint8_t c = chars[at];
        if (IsBlank(c)) continue;
        uint32_t digit = static_cast<uint32_t>(c) - '0';
        if (part == Part::Sign) {
            part = Part::Significand;
            if (c == '+') continue;
            if (c == '-') {
                negative = true;
                continue;
            }
        }
        if (part == Part::Significand) {
            if (digit < 10) {
                if (point) --scale;
                if (digits == MaxSignificantDigits) {
                    ++scale;  // taken as a zero
                } else if (significand != 0 || digit != 0) {
                    significand = significand * 10 + digit;
                    ++digits;
                }
                continue;
            }
            if (c == '.' && !point) {
                point = true;
                continue;
            }
            uint8_t letter = c | 0x20;
            if (letter == 'e' || letter == 'd') {
                part = Part::ExponentSign;
                continue;
            }
            break;
        }
        if (part == Part::ExponentSign) {
            part = Part::ExponentDigits;
            if (c == '+') continue;
            if (c == '-') {
                exponentNegative = true;
                continue;
            }
        }
        if (digit >= 10) break;
        exponent = exponent * 10 + static_cast<int32_t>(digit);
        if (exponent > MaxExponent) exponent = MaxExponent;
    }
    if (significand == 0) {
        *bits = 0;
        return DecimalStatus::Ok;
    }
    Rounded result = Convert(significand, digits, scale + (exponentNegative ? -exponent : exponent), negative);
    if (result.status == DecimalStatus::Ok) *bits = result.bits;
    return result.status;
}
