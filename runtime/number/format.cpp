// FormatNumber: integers, single and double values to their printed text.
//
// The decimal digits of a binary value m * 2^q are found in integer arithmetic only. The value is
// scaled by a power of ten 10^s so that its whole part has one or two digits more than the
// precision, and that whole part is taken exactly: for s >= 0 by multiplying m by 5^s and shifting
// by q + s (no division), for s < 0 (large values) by dividing m * 2^(q+s) by 5^-s bit by bit.
// Both run on the big numbers of runtime/number/bignum.h; whole numbers and singles of ordinary
// size stay in 32 or 64 bits. Nothing here divides a 64-bit number: the only divisions are of
// 32-bit numbers.
//
// A few functions are kept out of line: inlined, they make the 16-bit code larger.
#include "runtime/number/format.h"

#include "runtime/number/bignum.h"

#include <bit>
#include <cstdint>

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using u8 = std::uint8_t;

int BitWidth(u64 v) { return static_cast<int>(std::bit_width(v)); }

using bignum::Big;

// floor(a / b) for a >= b and a quotient below 2^64, a used up.
u64 Divide(Big& a, Big& b) {
    int shift = bignum::BitLength(a) - bignum::BitLength(b);
    bignum::ShiftLeft(b, shift);  // now a < 2b
    return bignum::QuotientBits(a, b, shift + 1);
}

// v = floor(v / 10000), giving the remainder; in 16-bit pieces, so each division is of 32 bits.
u32 DivMod10000(u64& v) {
    u32 half[2] = {static_cast<u32>(v >> 32), static_cast<u32>(v)};
    u32 r = 0;
    for (u32& h : half) {
        u32 high = (r << 16) | (h >> 16);
        u32 qhigh = high / 10000u;
        u32 low = ((high - qhigh * 10000u) << 16) | (h & 0xFFFFu);
        u32 qlow = low / 10000u;
        r = low - qlow * 10000u;
        h = (qhigh << 16) | qlow;
    }
    v = (u64{half[0]} << 32) | half[1];
    return r;
}

// The decimal digits of v as ASCII, written backwards so that they end just before `end`; gives
// the first digit's place.
[[gnu::noinline]] u8* WriteDecimal32(u32 v, u8* end) {
    do {
        *--end = static_cast<u8>('0' + v % 10u);
        v /= 10u;
    } while (v);
    return end;
}

u8* WriteDecimal(u64 v, u8* end) {
    while (v >> 32) {
        u32 r = DivMod10000(v);
        for (int i = 0; i < 4; ++i) {
            *--end = static_cast<u8>('0' + r % 10u);
            r /= 10u;
        }
    }
    return WriteDecimal32(static_cast<u32>(v), end);
}

u8* CopyChars(u8* to, const u8* from, int count) {
    for (int i = 0; i < count; ++i) *to++ = from[i];
    return to;
}

// The first `count` (at most 17) significant digits of m * 2^q (m > 0), truncated, into d. Gives
// the power of ten x with m * 2^q = 0.d1d2d3... * 10^x.
[[gnu::noinline]] int LeadingDigits(u64 m, int q, int count, u8* d) {
    int length = BitWidth(m) + q;                   // 2^(length-1) <= value < 2^length
    int k = ((length - 1) * 78913) >> 18;           // floor((length-1) log10 2), exact for |length| < 1200
    int s = count - 1 - k;                          // value * 10^s lies in [10^(count-1), 10^(count+1))
    u64 scaled;
    if (s >= 0) {
        int shift = q + s;                          // value * 10^s = m * 5^s * 2^shift
        u64 p5 = s <= 26 ? bignum::FivePower64(s) : 0;
        if (p5 != 0 && BitWidth(m) + BitWidth(p5) <= 64) {
            u64 x = m * p5;
            scaled = shift >= 0 ? x << shift : x >> -shift;
        } else {
            // m * 5^s needs more than 64 bits, so shift < 0 (the scaled value is below 10^18).
            Big x;
            bignum::Set(x, m);
            bignum::MultiplyPowerOfFive(x, s);
            scaled = bignum::Bits64(x, -shift);
        }
    } else {
        Big a;
        Big b;
        bignum::Set(a, m, q + s);                   // q + s > 0 whenever s < 0
        bignum::Set(b, 1);
        bignum::MultiplyPowerOfFive(b, -s);
        scaled = Divide(a, b);
    }
    u8 buffer[18];
    u8* first = WriteDecimal(scaled, buffer + 18);
    CopyChars(d, first, count);
    return k + 1 + static_cast<int>(buffer + 18 - first) - count;
}

// Keeps `keep` of the n digits in d, the first dropped digit of 5 or more adding 1 to the last kept
// one (a carry out of all nines gives the one digit 1, one place up), then drops trailing zeros.
// Gives the new count; x is the power of ten as in LeadingDigits.
[[gnu::noinline]] int RoundHalfUp(u8* d, int n, int keep, int& x) {
    if (n > keep) {
        n = keep;
        if (d[keep] >= '5') {
            while (n > 0 && d[n - 1] == '9') --n;
            if (n == 0) {
                d[0] = '1';
                n = 1;
                ++x;
            } else {
                ++d[n - 1];
            }
        }
    }
    while (n > 1 && d[n - 1] == '0') --n;
    return n;
}

// The value m * 2^q as a whole number below 2^32, when it is one.
bool SmallWhole(u64 m, int q, u32& whole) {
    if (q >= 0) {
        if (BitWidth(m) + q > 32) return false;
        whole = static_cast<u32>(m << q);
        return true;
    }
    if (q <= -64 || (m & ((u64{1} << -q) - 1)) != 0) return false;
    u64 w = m >> -q;
    if (w >> 32) return false;
    whole = static_cast<u32>(w);
    return true;
}

u8* Zeros(u8* to, int count) {
    for (int i = 0; i < count; ++i) *to++ = '0';
    return to;
}

// Digits d[0..n) with value 0.d1...dn * 10^x, laid out for precision p: fixed form while the
// digits before the point (x) and the power of ten of the last digit (x - n) stay within p.
u8* LayOut(u8* p, const u8* d, int n, int x, int precision, u8 letter) {
    int e = x - n;
    if (x > precision || e < -precision) {
        *p++ = d[0];
        if (n > 1) {
            *p++ = '.';
            p = CopyChars(p, d + 1, n - 1);
        }
        *p++ = letter;
        int exponent = x - 1;
        *p++ = exponent < 0 ? '-' : '+';
        u32 magnitude = static_cast<u32>(exponent < 0 ? -exponent : exponent);
        if (magnitude >= 100) {
            *p++ = static_cast<u8>('0' + magnitude / 100u);
            magnitude %= 100u;
        }
        *p++ = static_cast<u8>('0' + magnitude / 10u);
        *p++ = static_cast<u8>('0' + magnitude % 10u);
    } else if (x >= n) {
        p = Zeros(CopyChars(p, d, n), x - n);
    } else if (x > 0) {
        p = CopyChars(p, d, x);
        *p++ = '.';
        p = CopyChars(p, d + x, n - x);
    } else {
        *p++ = '.';
        p = CopyChars(Zeros(p, -x), d, n);
    }
    return p;
}

constexpr u8 kNotFinite[3][6] = {{'1', '.', '#', 'I', 'N', 'F'},
                               {'1', '.', '#', 'I', 'N', 'D'},
                               {'1', '.', '#', 'N', 'A', 'N'}};

}  // namespace

void FormatNumber(std::uint64_t value, NumberKind kind, NumberText& out) {
    u8* p = out.chars;
    if (kind == NumberKind::Int16 || kind == NumberKind::Int32) {
        std::int32_t v = kind == NumberKind::Int16 ? static_cast<std::int16_t>(value)
                                                   : static_cast<std::int32_t>(value);
        *p++ = v < 0 ? '-' : ' ';
        u32 magnitude = v < 0 ? 0u - static_cast<u32>(v) : static_cast<u32>(v);
        u8 buffer[10];
        u8* first = WriteDecimal32(magnitude, buffer + 10);
        p = CopyChars(p, first, static_cast<int>(buffer + 10 - first));
        out.length = static_cast<u8>(p - out.chars);
        return;
    }

    bool single = kind == NumberKind::Single;
    bool negative;
    int biased;
    u64 m;
    int q;
    bool notFinite;
    bool indefinite;  // the quiet not-a-number with the sign set and no payload
    if (single) {
        u32 bits = static_cast<u32>(value);
        negative = bits >> 31;
        biased = static_cast<int>(bits >> 23) & 0xFF;
        m = bits & 0x7FFFFFu;
        notFinite = biased == 0xFF;
        indefinite = bits == 0xFFC00000u;
        q = -149;
        if (biased) {
            m |= u64{1} << 23;
            q += biased - 1;
        }
    } else {
        negative = value >> 63;
        biased = static_cast<int>(value >> 52) & 0x7FF;
        m = value & ((u64{1} << 52) - 1);
        notFinite = biased == 0x7FF;
        indefinite = value == 0xFFF8000000000000u;
        q = -1074;
        if (biased) {
            m |= u64{1} << 52;
            q += biased - 1;
        }
    }
    *p++ = negative && m != 0 ? '-' : ' ';  // negative zero prints as zero
    if (notFinite) {
        bool infinite = (m & (m - 1)) == 0;  // the leading bit alone
        p = CopyChars(p, kNotFinite[infinite ? 0 : indefinite ? 1 : 2], 6);
        out.length = static_cast<u8>(p - out.chars);
        return;
    }

    // Sixteen digits, the sixteenth rounded half up from the exact value, and then half up to the
    // precision, is one rounding for doubles: 17 truncated digits rounded at the sixteenth. For
    // singles the sixteen-digit step never changes the seven digits that follow from it (every one
    // of the 2^32 singles shows this), so 8 truncated digits rounded at the seventh give the same.
    int precision = single ? 7 : 16;
    u8 d[17];
    int n;
    int x;
    u32 whole;
    if (m == 0) {
        d[0] = '0';
        n = 1;
        x = 1;
    } else if (SmallWhole(m, q, whole)) {
        // Ten digits at most, all exact.
        u8 buffer[10];
        u8* first = WriteDecimal32(whole, buffer + 10);
        n = static_cast<int>(buffer + 10 - first);
        CopyChars(d, first, n);
        x = n;
    } else {
        n = precision + 1;
        x = LeadingDigits(m, q, n, d);
    }
    n = RoundHalfUp(d, n, precision, x);
    p = LayOut(p, d, n, x, precision, single ? 'E' : 'D');
    out.length = static_cast<u8>(p - out.chars);
}
