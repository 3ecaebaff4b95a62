// The hardware path of the number types on the host CPU: one SSE
// instruction per operation, on bit patterns, so that its result, its
// flags and an unmasked exception's trap are the instruction's own. The
// simulated PC links this file too, so it holds no other host state.
#include <bit>
#include <cmath>

#include "platform/services.h"

namespace fpu {

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))

std::uint32_t SingleAdd(std::uint32_t a, std::uint32_t b) {
    float x = std::bit_cast<float>(a);
    float y = std::bit_cast<float>(b);
    asm volatile("addss %1, %0" : "+x"(x) : "x"(y));
    return std::bit_cast<std::uint32_t>(x);
}

// UCOMISS: a quiet NaN compares unordered without an invalid exception.
bool SingleEqual(std::uint32_t a, std::uint32_t b) {
    float x = std::bit_cast<float>(a);
    float y = std::bit_cast<float>(b);
    bool zero, ordered;
    asm volatile("ucomiss %3, %2" : "=@ccz"(zero), "=@ccnp"(ordered) : "x"(x), "x"(y));
    return zero && ordered;
}

// CVTSS2SI rounds as MXCSR says: to nearest, ties to even.
std::int32_t SingleToInt32(std::uint32_t a) {
    float x = std::bit_cast<float>(a);
    std::int32_t r;
    asm volatile("cvtss2si %1, %0" : "=r"(r) : "x"(x));
    return r;
}

std::uint32_t Int32ToSingle(std::int32_t a) {
    float r;
    asm volatile("cvtsi2ssl %1, %0" : "=x"(r) : "r"(a));
    return std::bit_cast<std::uint32_t>(r);
}

std::uint64_t SingleToDouble(std::uint32_t a) {
    float x = std::bit_cast<float>(a);
    double r;
    asm volatile("cvtss2sd %1, %0" : "=x"(r) : "x"(x));
    return std::bit_cast<std::uint64_t>(r);
}

std::uint32_t DoubleToSingle(std::uint64_t a) {
    double x = std::bit_cast<double>(a);
    float r;
    asm volatile("cvtsd2ss %1, %0" : "=x"(r) : "x"(x));
    return std::bit_cast<std::uint32_t>(r);
}

#else

// Another CPU: the compiler's own instructions, kept from being folded or
// moved by going through volatile values.
std::uint32_t SingleAdd(std::uint32_t a, std::uint32_t b) {
    volatile float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
    volatile float r = x + y;
    return std::bit_cast<std::uint32_t>(static_cast<float>(r));
}

bool SingleEqual(std::uint32_t a, std::uint32_t b) {
    volatile float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
    return x == y;  // a quiet comparison
}

std::int32_t SingleToInt32(std::uint32_t a) {
    volatile float x = std::bit_cast<float>(a);
    return static_cast<std::int32_t>(std::lrintf(x));
}

std::uint32_t Int32ToSingle(std::int32_t a) {
    volatile std::int32_t x = a;
    volatile float r = static_cast<float>(x);
    return std::bit_cast<std::uint32_t>(static_cast<float>(r));
}

std::uint64_t SingleToDouble(std::uint32_t a) {
    volatile float x = std::bit_cast<float>(a);
    volatile double r = x;
    return std::bit_cast<std::uint64_t>(static_cast<double>(r));
}

std::uint32_t DoubleToSingle(std::uint64_t a) {
    volatile double x = std::bit_cast<double>(a);
    volatile float r = static_cast<float>(x);
    return std::bit_cast<std::uint32_t>(static_cast<float>(r));
}

#endif

}  // namespace fpu
