// Exact arithmetic for the oracles: unsigned integers of any size in 32-bit
// limbs, plainly written (schoolbook products, long division bit by bit),
// sharing nothing with the product's own big numbers.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace exact {

// Keeps a non-negative integer as 32-bit limbs, zero being the empty vector, with the few
// operations needed to scale a binary value exactly, divide it and print it in decimal. Compare
// looks at the limb count before the limbs, so a high zero limb would make a number seem larger
// than it is; operations that can produce one call Trim before they return. Quotient works through
// Shifted, Compare and Subtract, and Decimal through repeated DivideSmall. Code that writes limbs
// directly must trim them too, since BitLength relies on a nonzero top limb.
struct Natural {
    std::vector<std::uint32_t> limbs;  // least significant first, no leading zero limbs

    Natural() = default;
    explicit Natural(std::uint64_t v) {
        while (v) {
            limbs.push_back(static_cast<std::uint32_t>(v));
            v >>= 32;
        }
    }
    bool Zero() const { return limbs.empty(); }
    void Trim() {
        while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    }
    long BitLength() const {
        if (limbs.empty()) return 0;
        // Limbs {0, 5} give 35: 32 for the low limb and 3 for the 101 in the top one.
        long top = 32;
        while (!(limbs.back() >> (top - 1) & 1)) --top;
        return static_cast<long>(limbs.size() - 1) * 32 + top;
    }
    bool Bit(long i) const {
        std::size_t limb = static_cast<std::size_t>(i / 32);
        return limb < limbs.size() && (limbs[limb] >> (i % 32) & 1);
    }
    void MultiplySmall(std::uint32_t m) {
        std::uint64_t carry = 0;
        for (std::uint32_t& l : limbs) {
            // Cannot overflow: the largest product plus the largest carry is still below 2^64.
            std::uint64_t p = std::uint64_t{l} * m + carry;
            l = static_cast<std::uint32_t>(p);
            carry = p >> 32;
        }
        if (carry) limbs.push_back(static_cast<std::uint32_t>(carry));
        Trim();
    }
    // Divides by d (not zero), giving the remainder.
    std::uint32_t DivideSmall(std::uint32_t d) {
        std::uint64_t r = 0;
        for (std::size_t i = limbs.size(); i-- > 0;) {
            // r is below d, so cur / d fits in one limb.
            std::uint64_t cur = (r << 32) | limbs[i];
            limbs[i] = static_cast<std::uint32_t>(cur / d);
            r = cur % d;
        }
        Trim();
        return static_cast<std::uint32_t>(r);
    }
    Natural Shifted(long bits) const {  // * 2^bits, bits >= 0
        if (limbs.empty()) return {};
        Natural r;
        r.limbs.assign(static_cast<std::size_t>(bits / 32), 0);
        int s = static_cast<int>(bits % 32);
        std::uint32_t carry = 0;
        for (std::uint32_t l : limbs) {
            // A whole-limb shift is kept apart because shifting a 32-bit value by 32 is undefined.
            r.limbs.push_back(s ? (l << s) | carry : l);
            carry = s ? l >> (32 - s) : 0;
        }
        if (carry) r.limbs.push_back(carry);
        return r;
    }
};

inline int Compare(const Natural& a, const Natural& b) {
    if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
    for (std::size_t i = a.limbs.size(); i-- > 0;)
        if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    return 0;
}

// a -= b, for a >= b.
inline void Subtract(Natural& a, const Natural& b) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.limbs.size(); ++i) {
        std::int64_t d = std::int64_t{a.limbs[i]} - (i < b.limbs.size() ? b.limbs[i] : 0) - borrow;
        borrow = d < 0;
        // A negative d gets 2^32 back: 0 - 1 gives 0xFFFFFFFF and a borrow of 1 for the next limb.
        a.limbs[i] = static_cast<std::uint32_t>(d + (borrow << 32));
    }
    a.Trim();
}

inline Natural Multiply(const Natural& a, const Natural& b) {
    Natural r;
    r.limbs.assign(a.limbs.size() + b.limbs.size(), 0);
    for (std::size_t i = 0; i < a.limbs.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.limbs.size(); ++j) {
            // The product plus two full limbs reaches at most 2^64 - 1, so the sum just fits.
            std::uint64_t p = std::uint64_t{a.limbs[i]} * b.limbs[j] + r.limbs[i + j] + carry;
            r.limbs[i + j] = static_cast<std::uint32_t>(p);
            carry = p >> 32;
        }
        // Earlier rows stop one limb short of this one, so it is set, not added to.
        r.limbs[i + b.limbs.size()] = static_cast<std::uint32_t>(carry);
    }
    r.Trim();
    return r;
}

inline Natural PowerOf(std::uint32_t base, long exponent) {
    Natural r(1);
    for (long i = 0; i < exponent; ++i) r.MultiplySmall(base);
    return r;
}

// floor(n / d) for a quotient below 2^bits; n becomes the remainder.
inline std::uint64_t Quotient(Natural& n, const Natural& d, int bits) {
    std::uint64_t q = 0;
    for (int i = bits - 1; i >= 0; --i) {
        // With n = 23, d = 5 and bits = 3, 20 is taken off at i = 2, then 10 and 5 no longer fit:
        // the quotient is 4 and n is left at 3.
        Natural shifted = d.Shifted(i);
        if (Compare(n, shifted) >= 0) {
            Subtract(n, shifted);
            q |= std::uint64_t{1} << i;
        }
    }
    return q;
}

inline std::string Decimal(Natural n) {
    if (n.Zero()) return "0";
    std::string s;
    while (!n.Zero()) {
        // Nine digits at a time, lowest first; the last group's padding zeros end up at the back
        // of s, where they are dropped before the reversal.
        std::uint32_t r = n.DivideSmall(1000000000u);
        for (int i = 0; i < 9; ++i) {
            s += static_cast<char>('0' + r % 10);
            r /= 10;
        }
    }
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    std::reverse(s.begin(), s.end());
    return s;
}

}  // namespace exact
