// Software IEEE 754 arithmetic on bit patterns, integer arithmetic only (no
// 64-bit division: the DOS build has no libgcc). The results and flags are
// those of the x86 hardware's SSE unit for the same instruction.
#include "runtime/number/softfloat.h"

#include <bit>

namespace soft {
namespace {

constexpr std::uint32_t SignBit = 0x80000000u;
constexpr std::uint32_t SingleQuietBit = 0x00400000u;
constexpr std::uint32_t SingleInfinity = 0x7F800000u;
constexpr std::uint32_t SingleIndefinite = 0xFFC00000u;  // x86's NaN for an invalid operation
constexpr std::uint32_t SingleMinusTwoTo31 = 0xCF000000u;
constexpr std::int32_t IntegerIndefinite = static_cast<std::int32_t>(0x80000000u);

// Single precision exponent bias, and what turns it into double's (1023 - 127).
constexpr int SingleBias = 127;
constexpr int DoubleRebias = 896;

unsigned ExponentField(std::uint32_t a) { return a >> 23 & 0xFF; }
std::uint32_t Fraction(std::uint32_t a) { return a & 0x7FFFFF; }
bool IsNaN(std::uint32_t a) { return (a & ~SignBit) > SingleInfinity; }
bool IsSignalling(std::uint32_t a) { return IsNaN(a) && !(a & SingleQuietBit); }
bool IsDenormal(std::uint32_t a) { return ExponentField(a) == 0 && Fraction(a) != 0; }

// x >> n with every bit shifted out ORed into bit 0, so that rounding still
// sees an inexact value on the right side of the halfway point.
std::uint32_t ShiftRightSticky(std::uint32_t x, int n) {
    if (n <= 0) return x;
    if (n >= 32) return x != 0;
    return x >> n | ((x << (32 - n)) != 0);
}

// Rounds sig / 2^31 * 2^(exponent - 127) to a single with `sign` (sig has its
// leading one in bit 31) and packs it. Below the normal range the value is
// denormalised first; tininess is judged after rounding, as x86 does: the
// value rounded to 24 bits with an unbounded exponent is below 2^-126.
std::uint32_t RoundPack(std::uint32_t sign, int exponent, std::uint32_t sig, std::uint8_t* flags) {
    if (exponent >= 255) {
        *flags |= FlagOverflow | FlagPrecision;
        return sign | SingleInfinity;
    }
    bool tiny = false;
    if (exponent <= 0) {
        // With exponent 0, only a significand that rounds up to 2^24 reaches 2^-126.
        tiny = exponent < 0 || sig < 0xFFFFFF80u;
        sig = ShiftRightSticky(sig, 1 - exponent);
        exponent = 1;  // packed with no leading one: the denormal encoding
    }
    std::uint32_t rest = sig & 0xFF;
    std::uint32_t m = sig >> 8;
    if (rest > 0x80 || (rest == 0x80 && (m & 1))) ++m;
    // A carry out of the significand steps the exponent field by itself.
    std::uint32_t bits = (static_cast<std::uint32_t>(exponent - 1) << 23) + m;
    if (bits >= SingleInfinity) {
        *flags |= FlagOverflow | FlagPrecision;
        return sign | SingleInfinity;
    }
    if (rest) *flags |= tiny ? FlagUnderflow | FlagPrecision : FlagPrecision;
    return sign | bits;
}

}  // namespace

std::uint32_t SingleAdd(std::uint32_t a, std::uint32_t b, std::uint8_t* flags) {
    if (IsNaN(a) || IsNaN(b)) {
        if (IsSignalling(a) || IsSignalling(b)) *flags |= FlagInvalid;
        return (IsNaN(a) ? a : b) | SingleQuietBit;
    }
    if (IsDenormal(a) || IsDenormal(b)) *flags |= FlagDenormal;
    unsigned fieldA = ExponentField(a), fieldB = ExponentField(b);
    if (fieldA == 0xFF || fieldB == 0xFF) {
        if (fieldA == fieldB && a != b) {
            *flags |= FlagInvalid;
            return SingleIndefinite;
        }
        return fieldA == 0xFF ? a : b;
    }
    // a becomes the operand of larger magnitude; the result has its sign
    // unless the two cancel exactly.
    if ((a & ~SignBit) < (b & ~SignBit)) {
        std::uint32_t t = a;
        a = b;
        b = t;
        fieldA = ExponentField(a);
        fieldB = ExponentField(b);
    }
    std::uint32_t sign = a & SignBit;
    bool subtract = ((a ^ b) & SignBit) != 0;
    // Significands with the leading one in bit 30: bit 31 takes the carry,
    // bits 6..0 keep what alignment shifts out.
    int exponent = fieldA ? static_cast<int>(fieldA) : 1;
    int exponentB = fieldB ? static_cast<int>(fieldB) : 1;
    std::uint32_t sigA = (fieldA ? Fraction(a) | 0x800000u : Fraction(a)) << 7;
    std::uint32_t sigB = (fieldB ? Fraction(b) | 0x800000u : Fraction(b)) << 7;
    sigB = ShiftRightSticky(sigB, exponent - exponentB);
    std::uint32_t sum = subtract ? sigA - sigB : sigA + sigB;
    if (sum == 0) return subtract ? 0 : sign;  // x + -x is +0; -0 + -0 is -0
    int shift = std::countl_zero(sum);
    return RoundPack(sign, exponent + 1 - shift, sum << shift, flags);
}

bool SingleEqual(std::uint32_t a, std::uint32_t b, std::uint8_t* flags) {
    if (IsNaN(a) || IsNaN(b)) {
        if (IsSignalling(a) || IsSignalling(b)) *flags |= FlagInvalid;
        return false;
    }
    if (IsDenormal(a) || IsDenormal(b)) *flags |= FlagDenormal;
    return a == b || ((a | b) << 1) == 0;
}

std::int32_t SingleToInt32(std::uint32_t a, std::uint8_t* flags) {
    unsigned field = ExponentField(a);
    // From 2^31 in magnitude on (infinities and NaNs too) nothing fits but -2^31.
    if (field >= SingleBias + 31) {
        if (a != SingleMinusTwoTo31) *flags |= FlagInvalid;
        return IntegerIndefinite;
    }
    std::uint32_t m = field ? Fraction(a) | 0x800000u : Fraction(a);
    std::uint32_t magnitude;
    if (field >= SingleBias + 23) {
        magnitude = m << (field - (SingleBias + 23));
    } else {
        int shift = SingleBias + 23 - static_cast<int>(field);
        std::uint32_t rest;
        if (shift >= 32) {
            magnitude = 0;
            rest = m;  // below 2^-8: never reaches the halfway point
        } else {
            magnitude = m >> shift;
            rest = m & ((1u << shift) - 1);
            std::uint32_t half = 1u << (shift - 1);
            if (rest > half || (rest == half && (magnitude & 1))) ++magnitude;
        }
        if (rest) *flags |= FlagPrecision;
    }
    return (a & SignBit) ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude);
}

std::uint32_t Int32ToSingle(std::int32_t a, std::uint8_t* flags) {
    if (a == 0) return 0;
    std::uint32_t sign = a < 0 ? SignBit : 0;
    std::uint32_t magnitude = a < 0 ? 0u - static_cast<std::uint32_t>(a) : static_cast<std::uint32_t>(a);
    int shift = std::countl_zero(magnitude);
    return RoundPack(sign, SingleBias + 31 - shift, magnitude << shift, flags);
}

std::uint64_t SingleToDouble(std::uint32_t a, std::uint8_t* flags) {
    std::uint64_t sign = static_cast<std::uint64_t>(a & SignBit) << 32;
    int field = static_cast<int>(ExponentField(a));
    std::uint32_t fraction = Fraction(a);
    if (field == 0xFF) {
        if (IsSignalling(a)) {
            *flags |= FlagInvalid;
            fraction |= SingleQuietBit;
        }
        return sign | 0x7FF0000000000000u | static_cast<std::uint64_t>(fraction) << 29;
    }
    if (field == 0) {
        if (fraction == 0) return sign;
        *flags |= FlagDenormal;
        // Every denormal single is a normal double: move its leading one to bit 23.
        int shift = std::countl_zero(fraction) - 8;
        fraction = fraction << shift & 0x7FFFFF;
        field = 1 - shift;
    }
    return sign | static_cast<std::uint64_t>(field + DoubleRebias) << 52 |
           static_cast<std::uint64_t>(fraction) << 29;
}

std::uint32_t DoubleToSingle(std::uint64_t a, std::uint8_t* flags) {
    std::uint32_t high = static_cast<std::uint32_t>(a >> 32);
    std::uint32_t low = static_cast<std::uint32_t>(a);
    std::uint32_t sign = high & SignBit;
    int field = static_cast<int>(high >> 20 & 0x7FF);
    std::uint32_t fractionHigh = high & 0xFFFFF;  // the top 20 of the 52 fraction bits
    if (field == 0x7FF) {
        if (fractionHigh == 0 && low == 0) return sign | SingleInfinity;
        if (!(fractionHigh & 0x80000)) *flags |= FlagInvalid;
        // The payload's top 22 bits under the quiet bit are kept.
        return sign | SingleInfinity | SingleQuietBit | fractionHigh << 3 | low >> 29;
    }
    if (field == 0) {
        if (fractionHigh == 0 && low == 0) return sign;
        // A denormal double lies far below half the smallest denormal single.
        *flags |= FlagDenormal | FlagUnderflow | FlagPrecision;
        return sign;
    }
    // The 53-bit significand with its leading one in bit 31; the lowest 21
    // bits only matter as inexact.
    std::uint32_t sig = SignBit | fractionHigh << 11 | low >> 21 | ((low & 0x1FFFFF) != 0);
    return RoundPack(sign, field - DoubleRebias, sig, flags);
}

}  // namespace soft
