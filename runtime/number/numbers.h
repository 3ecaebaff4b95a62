// The number types: IEEE single and double precision held as bit patterns.
// Their arithmetic goes to the unit that start-up chose, the hardware or the
// software implementation; both give the same bits.
#pragma once
#include <cstdint>

struct Single {
    std::uint32_t bits;
};
struct Double {
    std::uint64_t bits;
};

// A whole number of magnitude below 2^24 as a single, exactly, at compile time.
constexpr Single SingleOf(std::int32_t n) {
    if (n == 0) return Single{0};
    std::uint32_t sign = n < 0 ? 0x80000000u : 0u;
    std::uint32_t m = static_cast<std::uint32_t>(n < 0 ? -n : n);
    int exponent = 31;
    while (!(m & 0x80000000u)) {
        m <<= 1;
        --exponent;
    }
    return Single{sign | static_cast<std::uint32_t>(exponent + 127) << 23 | (m >> 8 & 0x7FFFFFu)};
}

enum class FloatPath : std::uint8_t { Hardware, Software };
extern FloatPath ActiveFloatPath;

// The floating-point unit's control word: round to nearest, 64-bit precision,
// precision, underflow and denormal faults masked.
constexpr std::uint16_t FloatControlWord = 0x1332;

Single Add(Single a, Single b);
bool Equal(Single a, Single b);
std::int32_t ToInt32(Single a);  // rounding to nearest, ties to even
Single ToSingle(std::int32_t a);
Double ToDouble(Single a);
Single ToSingle(Double a);
