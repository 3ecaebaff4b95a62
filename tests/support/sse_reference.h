// The host's SSE unit as the reference for the software floating point:
// one instruction per operation, written out so that the operand order
// (addss keeps the first operand's NaN) is the one under test and nothing is
// folded or moved across the flag reads. Only where the host has SSE
// (KAV_HOST_SSE): elsewhere no instruction is the reference.
#pragma once
#include "platform/hosted/float_unit.h"

#if KAV_HOST_SSE
#include <xmmintrin.h>

#include <bit>
#include <cfenv>
#include <cstdint>

#include "runtime/number/softfloat.h"

namespace sse {

// The host's result of one instruction, with the flags it raised: the five
// standard ones read with fetestexcept, the denormal-operand flag (which
// <cfenv> does not name) from MXCSR.
template <typename T>
struct Hardware {
    T value;
    std::uint8_t flags;
};

inline constexpr std::uint32_t MxcsrDenormal = 0x02;

inline void ClearHostFlags() {
    std::feclearexcept(FE_ALL_EXCEPT);
    _mm_setcsr(_mm_getcsr() & ~0x3Fu);
}

inline std::uint8_t HostFlags() {
    int raised = std::fetestexcept(FE_ALL_EXCEPT);
    std::uint8_t flags = 0;
    if (raised & FE_INVALID) flags |= soft::FlagInvalid;
    if (raised & FE_DIVBYZERO) flags |= soft::FlagDivideByZero;
    if (raised & FE_OVERFLOW) flags |= soft::FlagOverflow;
    if (raised & FE_UNDERFLOW) flags |= soft::FlagUnderflow;
    if (raised & FE_INEXACT) flags |= soft::FlagPrecision;
    if (_mm_getcsr() & MxcsrDenormal) flags |= soft::FlagDenormal;
    return flags;
}

inline Hardware<std::uint32_t> HostAdd(std::uint32_t a, std::uint32_t b) {
    volatile std::uint32_t va = a, vb = b;
    float x = std::bit_cast<float>(static_cast<std::uint32_t>(va));
    float y = std::bit_cast<float>(static_cast<std::uint32_t>(vb));
    ClearHostFlags();
    asm volatile("addss %1, %0" : "+x"(x) : "x"(y) : "memory");
    std::uint8_t flags = HostFlags();
    return {std::bit_cast<std::uint32_t>(x), flags};
}

inline Hardware<bool> HostEqual(std::uint32_t a, std::uint32_t b) {
    volatile std::uint32_t va = a, vb = b;
    float x = std::bit_cast<float>(static_cast<std::uint32_t>(va));
    float y = std::bit_cast<float>(static_cast<std::uint32_t>(vb));
    bool zero, parity;
    ClearHostFlags();
    asm volatile("ucomiss %3, %2" : "=@ccz"(zero), "=@ccp"(parity) : "x"(x), "x"(y) : "memory");
    std::uint8_t flags = HostFlags();
    return {zero && !parity, flags};
}

inline Hardware<std::int32_t> HostToInt32(std::uint32_t a) {
    volatile std::uint32_t va = a;
    float x = std::bit_cast<float>(static_cast<std::uint32_t>(va));
    std::int32_t r;
    ClearHostFlags();
    asm volatile("cvtss2si %1, %0" : "=r"(r) : "x"(x) : "memory");
    std::uint8_t flags = HostFlags();
    return {r, flags};
}

inline Hardware<std::uint32_t> HostToSingle(std::int32_t a) {
    volatile std::int32_t va = a;
    std::int32_t n = va;
    float r;
    ClearHostFlags();
    asm volatile("cvtsi2ss %1, %0" : "=x"(r) : "r"(n) : "memory");
    std::uint8_t flags = HostFlags();
    return {std::bit_cast<std::uint32_t>(r), flags};
}

inline Hardware<std::uint64_t> HostSingleToDouble(std::uint32_t a) {
    volatile std::uint32_t va = a;
    float x = std::bit_cast<float>(static_cast<std::uint32_t>(va));
    double r;
    ClearHostFlags();
    asm volatile("cvtss2sd %1, %0" : "=x"(r) : "x"(x) : "memory");
    std::uint8_t flags = HostFlags();
    return {std::bit_cast<std::uint64_t>(r), flags};
}

inline Hardware<std::uint32_t> HostDoubleToSingle(std::uint64_t a) {
    volatile std::uint64_t va = a;
    double x = std::bit_cast<double>(static_cast<std::uint64_t>(va));
    float r;
    ClearHostFlags();
    asm volatile("cvtsd2ss %1, %0" : "=x"(r) : "x"(x) : "memory");
    std::uint8_t flags = HostFlags();
    return {std::bit_cast<std::uint32_t>(r), flags};
}

}  // namespace sse

#endif
