// The software floating point on any operands, against the machine's own
// unit, results and exception flags.
//
// On x86 (x86-64, and i386 built with SSE) the software path is defined as
// the SSE instruction's result, so each operation is compared bit for bit,
// all six flags with it (tests/support/sse_reference.h). An i386 build runs
// natively: qemu-i386's SSE differs from the CPU's (no denormal flag, another
// NaN for a signalling and a quiet operand).
//
// On another CPU the unit follows IEEE 754 but chooses its own NaNs, its
// own result for an integer conversion out of range, has no denormal flag,
// and may detect tininess before rounding. There every result that is a
// number is compared bit for bit with the unit's, with the invalid,
// divide-by-zero, overflow, precision and (but for a result that rounded to
// the smallest normal) underflow flags; a NaN result and an out-of-range
// conversion are compared with x86's rules, written out below.
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/number/softfloat.h"
#include "tests/fuzz/fuzz.h"

// The architecture test is the float unit's (KAV_HOST_SSE); the reference
// exists only where it holds.
#include "tests/support/sse_reference.h"

namespace {

#if KAV_HOST_SSE
template <typename T>
using Result = sse::Hardware<T>;
#else
template <typename T>
struct Result {
    T value;
    std::uint8_t flags;
};
#endif

constexpr std::uint8_t StandardFlags = soft::FlagInvalid | soft::FlagDivideByZero | soft::FlagOverflow |
                                       soft::FlagUnderflow | soft::FlagPrecision;

std::string Flags(std::uint8_t f) { return fuzz::Hex(f); }

#if KAV_HOST_SSE
using sse::HostAdd;
using sse::HostDoubleToSingle;
using sse::HostEqual;
using sse::HostSingleToDouble;
using sse::HostToInt32;
using sse::HostToSingle;
constexpr bool X86 = true;
#else
constexpr bool X86 = false;

std::uint8_t HostFlags() {
    int raised = std::fetestexcept(FE_ALL_EXCEPT);
    std::uint8_t flags = 0;
    if (raised & FE_INVALID) flags |= soft::FlagInvalid;
    if (raised & FE_DIVBYZERO) flags |= soft::FlagDivideByZero;
    if (raised & FE_OVERFLOW) flags |= soft::FlagOverflow;
    if (raised & FE_UNDERFLOW) flags |= soft::FlagUnderflow;
    if (raised & FE_INEXACT) flags |= soft::FlagPrecision;
    return flags;
}

// Each through volatile values, so that nothing is folded or moved across
// the flag reads.
Result<std::uint32_t> HostAdd(std::uint32_t a, std::uint32_t b) {
    volatile float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile float r = x + y;
    std::uint8_t flags = HostFlags();
    return {std::bit_cast<std::uint32_t>(static_cast<float>(r)), flags};
}
Result<bool> HostEqual(std::uint32_t a, std::uint32_t b) {
    volatile float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile bool r = x == y;
    std::uint8_t flags = HostFlags();
    return {r, flags};
}
Result<std::int32_t> HostToInt32(std::uint32_t a) {
    volatile float x = std::bit_cast<float>(a);
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile long r = std::lrintf(x);
    std::uint8_t flags = HostFlags();
    return {static_cast<std::int32_t>(r), flags};
}
Result<std::uint32_t> HostToSingle(std::int32_t a) {
    volatile std::int32_t x = a;
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile float r = static_cast<float>(x);
    std::uint8_t flags = HostFlags();
    return {std::bit_cast<std::uint32_t>(static_cast<float>(r)), flags};
}
Result<std::uint64_t> HostSingleToDouble(std::uint32_t a) {
    volatile float x = std::bit_cast<float>(a);
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile double r = x;
    std::uint8_t flags = HostFlags();
    return {std::bit_cast<std::uint64_t>(static_cast<double>(r)), flags};
}
Result<std::uint32_t> HostDoubleToSingle(std::uint64_t a) {
    volatile double x = std::bit_cast<double>(a);
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile float r = static_cast<float>(x);
    std::uint8_t flags = HostFlags();
    return {std::bit_cast<std::uint32_t>(static_cast<float>(r)), flags};
}
#endif

bool SingleNaN(std::uint32_t a) { return (a & 0x7FFFFFFFu) > 0x7F800000u; }
bool SingleSignalling(std::uint32_t a) { return SingleNaN(a) && !(a & 0x00400000u); }
bool DoubleNaN(std::uint64_t a) { return (a & 0x7FFFFFFFFFFFFFFFu) > 0x7FF0000000000000u; }
bool DoubleSignalling(std::uint64_t a) { return DoubleNaN(a) && !(a & 0x0008000000000000u); }

// x86's NaN results.
std::uint32_t AddNaN(std::uint32_t a, std::uint32_t b) {
    if (SingleNaN(a)) return a | 0x00400000u;
    if (SingleNaN(b)) return b | 0x00400000u;
    return 0xFFC00000u;  // inf + -inf
}
std::uint64_t WidenedNaN(std::uint32_t a) {
    return (std::uint64_t{a >> 31} << 63) | 0x7FF8000000000000u | (std::uint64_t{a & 0x003FFFFFu} << 29);
}
std::uint32_t NarrowedNaN(std::uint64_t a) {
    return static_cast<std::uint32_t>(a >> 63) << 31 | 0x7FC00000u | static_cast<std::uint32_t>(a >> 29 & 0x003FFFFFu);
}

// The flags compared off x86: the standard ones, without underflow for a
// result whose magnitude is the smallest normal (tininess detected before
// rounding may flag it, after rounding not).
std::uint8_t Compared(std::uint8_t flags, bool smallestNormal) {
    flags &= StandardFlags;
    if (smallestNormal) flags &= static_cast<std::uint8_t>(~soft::FlagUnderflow);
    return flags;
}

template <typename T>
void Expect(const char* operation, const std::string& operands, Result<T> soft, Result<T> want, bool smallestNormal) {
    std::uint8_t softFlags = X86 ? soft.flags : Compared(soft.flags, smallestNormal);
    std::uint8_t wantFlags = X86 ? want.flags : Compared(want.flags, smallestNormal);
    FUZZ_EXPECT(soft.value == want.value && softFlags == wantFlags,
                std::string(operation) + "(" + operands + "): software " + fuzz::Hex(static_cast<std::uint64_t>(soft.value)) +
                    " flags " + Flags(softFlags) + ", the unit " + fuzz::Hex(static_cast<std::uint64_t>(want.value)) +
                    " flags " + Flags(wantFlags));
}

std::uint32_t Word(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{p[i]} << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::uint8_t operand[8] = {};
    std::memcpy(operand, data + 1, size - 1 < 8 ? size - 1 : 8);
    std::uint32_t a = Word(operand), b = Word(operand + 4);
    std::uint64_t wide = std::uint64_t{b} << 32 | a;
    std::uint8_t flags = 0;
    switch (data[0] % 6) {
    case 0: {
        Result<std::uint32_t> soft{soft::SingleAdd(a, b, &flags), flags};
        Result<std::uint32_t> hard = HostAdd(a, b);
        if (!X86 && SingleNaN(hard.value)) hard.value = AddNaN(a, b);
        Expect("SingleAdd", fuzz::Hex(a) + ", " + fuzz::Hex(b), soft, hard, (soft.value & 0x7FFFFFFFu) == 0x00800000u);
        break;
    }
    case 1: {
        Result<bool> soft{soft::SingleEqual(a, b, &flags), flags};
        Expect("SingleEqual", fuzz::Hex(a) + ", " + fuzz::Hex(b), soft, HostEqual(a, b), false);
        break;
    }
    case 2: {
        Result<std::int32_t> soft{soft::SingleToInt32(a, &flags), flags};
        Result<std::int32_t> hard = HostToInt32(a);
        if (!X86) {
            // Out of range or a NaN: x86 gives INT32_MIN and invalid alone.
            float f = std::bit_cast<float>(a);
            double r = std::nearbyint(static_cast<double>(f));
            if (SingleNaN(a) || r < -2147483648.0 || r > 2147483647.0)
                hard = {INT32_MIN, soft::FlagInvalid};
        }
        Expect("SingleToInt32", fuzz::Hex(a), soft, hard, false);
        break;
    }
    case 3: {
        auto n = static_cast<std::int32_t>(a);
        Result<std::uint32_t> soft{soft::Int32ToSingle(n, &flags), flags};
        Expect("Int32ToSingle", fuzz::Hex(a), soft, HostToSingle(n), false);
        break;
    }
    case 4: {
        Result<std::uint64_t> soft{soft::SingleToDouble(a, &flags), flags};
        Result<std::uint64_t> hard = HostSingleToDouble(a);
        if (!X86 && SingleNaN(a)) hard.value = WidenedNaN(a);
        if (!X86) FUZZ_EXPECT(!SingleNaN(a) || ((hard.flags & soft::FlagInvalid) != 0) == SingleSignalling(a),
                              "the unit's invalid flag for " + fuzz::Hex(a));
        Expect("SingleToDouble", fuzz::Hex(a), soft, hard, false);
        break;
    }
    default: {
        Result<std::uint32_t> soft{soft::DoubleToSingle(wide, &flags), flags};
        Result<std::uint32_t> hard = HostDoubleToSingle(wide);
        if (!X86 && DoubleNaN(wide)) hard.value = NarrowedNaN(wide);
        if (!X86) FUZZ_EXPECT(!DoubleNaN(wide) || ((hard.flags & soft::FlagInvalid) != 0) == DoubleSignalling(wide),
                              "the unit's invalid flag for " + fuzz::Hex(wide));
        Expect("DoubleToSingle", fuzz::Hex(wide), soft, hard, (soft.value & 0x7FFFFFFFu) == 0x00800000u);
        break;
    }
    }
    return 0;
}
