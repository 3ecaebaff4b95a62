// Exact unsigned big numbers for the decimal reader and the number formatter:
// 32-bit limbs, least significant first, no leading zero limb (size 0 is
// zero). Only what the two need: set, multiply by small numbers and powers of
// five, shift up, compare, subtract, bit fields and a bit-by-bit quotient.
// Nothing divides a 64-bit number.
//
// Everything is constexpr, so that the reader's table of powers of five is
// computed by the compiler with the same code that runs.
#pragma once

#include <bit>
#include <cstdint>

namespace bignum {

// The largest number made: twice 5^351, 817 bits, when the reader's table is
// computed; a double's significand times 5^324 (806 bits) in the formatter.
constexpr int MaxLimbs = 27;

struct Big {
    std::uint32_t limb[MaxLimbs];
    int size;
};

constexpr std::uint32_t PowersOfFive[] = {
    1u, 5u, 25u, 125u, 625u, 3125u, 15625u, 78125u, 390625u, 1953125u,
    9765625u, 48828125u, 244140625u, 1220703125u,
};
constexpr int LargestFivePower = 13;

// 5^power for power <= 27, in 64 bits.
constexpr std::uint64_t FivePower64(int power) {
    return power <= LargestFivePower
               ? PowersOfFive[power]
               : std::uint64_t{PowersOfFive[LargestFivePower]} * PowersOfFive[power - LargestFivePower];
}

constexpr std::uint32_t LimbAt(const Big& b, int i) { return i < b.size ? b.limb[i] : 0; }

constexpr void Trim(Big& b) {
    while (b.size > 0 && b.limb[b.size - 1] == 0) --b.size;
}

// b = value * 2^shift.
constexpr void Set(Big& b, std::uint64_t value, int shift = 0) {
    int whole = shift >> 5;
    int part = shift & 31;
    for (int i = 0; i < whole; ++i) b.limb[i] = 0;
    std::uint64_t low = value << part;
    b.limb[whole] = static_cast<std::uint32_t>(low);
    b.limb[whole + 1] = static_cast<std::uint32_t>(low >> 32);
    b.limb[whole + 2] = part != 0 ? static_cast<std::uint32_t>(value >> (64 - part)) : 0;
    b.size = whole + 3;
    Trim(b);
}

constexpr int BitLength(const Big& b) {
    return b.size != 0 ? 32 * (b.size - 1) + static_cast<int>(std::bit_width(b.limb[b.size - 1])) : 0;
}

// to = from * factor (to may be from).
constexpr void MultiplySmall(Big& to, const Big& from, std::uint32_t factor) {
    std::uint32_t carry = 0;
    for (int i = 0; i < from.size; ++i) {
        std::uint64_t product = std::uint64_t{from.limb[i]} * factor + carry;
        to.limb[i] = static_cast<std::uint32_t>(product);
        carry = static_cast<std::uint32_t>(product >> 32);
    }
    to.size = from.size;
    if (carry != 0) to.limb[to.size++] = carry;
}

constexpr void MultiplyPowerOfFive(Big& b, int power) {
    for (; power >= LargestFivePower; power -= LargestFivePower) MultiplySmall(b, b, PowersOfFive[LargestFivePower]);
    if (power > 0) MultiplySmall(b, b, PowersOfFive[power]);
}

// b *= 2^count.
constexpr void ShiftLeft(Big& b, int count) {
    if (b.size == 0) return;
    int whole = count >> 5;
    int part = count & 31;
    std::uint32_t carry = 0;
    if (part != 0) {
        for (int i = 0; i < b.size; ++i) {
            std::uint32_t limb = b.limb[i];
            b.limb[i] = (limb << part) | carry;
            carry = limb >> (32 - part);
        }
    }
    if (carry != 0) b.limb[b.size++] = carry;
    if (whole != 0) {
        for (int i = b.size - 1; i >= 0; --i) b.limb[i + whole] = b.limb[i];
        for (int i = 0; i < whole; ++i) b.limb[i] = 0;
        b.size += whole;
    }
}

constexpr bool NotBelow(const Big& a, const Big& b) {
    if (a.size != b.size) return a.size > b.size;
    for (int i = a.size - 1; i >= 0; --i) {
        if (a.limb[i] != b.limb[i]) return a.limb[i] > b.limb[i];
    }
    return true;
}

// a -= b, for a >= b.
constexpr void Subtract(Big& a, const Big& b) {
    std::uint32_t borrow = 0;
    for (int i = 0; i < a.size; ++i) {
        std::uint64_t difference = std::uint64_t{a.limb[i]} - LimbAt(b, i) - borrow;
        a.limb[i] = static_cast<std::uint32_t>(difference);
        borrow = static_cast<std::uint32_t>(difference >> 32) & 1u;
    }
    Trim(a);
}

// Bits [offset, offset + 32) of b, offset >= 0.
constexpr std::uint32_t Bits32(const Big& b, int offset) {
    int whole = offset >> 5;
    int part = offset & 31;
    std::uint32_t low = LimbAt(b, whole);
    return part != 0 ? (low >> part) | (LimbAt(b, whole + 1) << (32 - part)) : low;
}

// Bits [offset, offset + 64) of b.
constexpr std::uint64_t Bits64(const Big& b, int offset) {
    return Bits32(b, offset) | std::uint64_t{Bits32(b, offset + 32)} << 32;
}

// Whether any of the bits of b below `offset` is set.
constexpr bool AnyBelow(const Big& b, int offset) {
    int whole = offset >> 5;
    int part = offset & 31;
    if (part != 0 && (LimbAt(b, whole) << (32 - part)) != 0) return true;
    for (int i = 0; i < whole && i < b.size; ++i) {
        if (b.limb[i] != 0) return true;
    }
    return false;
}

// `count` (at most 64) quotient bits of numerator / divisor, for
// numerator < 2 * divisor: floor(numerator / divisor * 2^(count - 1)). The
// numerator is left as the remainder, scaled; it is zero only when the
// quotient is exact.
constexpr std::uint64_t QuotientBits(Big& numerator, const Big& divisor, int count) {
    std::uint64_t quotient = 0;
    for (int i = 0; i < count; ++i) {
        quotient <<= 1;
        if (NotBelow(numerator, divisor)) {
            Subtract(numerator, divisor);
            quotient |= 1;
        }
        ShiftLeft(numerator, 1);
    }
    return quotient;
}

}  // namespace bignum
