// The hardware path of the number types on the host CPU, on bit patterns
// (platform/hosted/float_unit.h): on x86 one SSE instruction per operation,
// so that its result, its flags and an unmasked exception's trap are the
// instruction's own. The simulated PC links this file too, so it holds no
// other host state.
#include <bit>
#include <climits>

#include "platform/hosted/float_unit.h"

namespace fpu {

#if KAV_HOST_SSE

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

// Another CPU: the compiler's arithmetic on volatile values, so that nothing
// is folded or moved and every result is rounded to its type once (i386's
// x87 registers hold more: the store rounds, and a sum or a conversion
// rounded to 64 bits first and then to 24 is rounded right, 64 being more
// than twice 24 plus one). What CPUs choose differently is decided here from
// the bits, as SSE does: which NaN a sum keeps, the NaN an invalid operation
// gives, an out-of-range conversion. The faults are found from the results,
// in the only rounding the program sets, to nearest: a NaN from no NaN is
// invalid, an infinity from finite operands an overflow.

namespace {

constexpr std::uint32_t SingleQuiet = 0x00400000;
constexpr std::uint32_t DefaultNaN = 0xFFC00000;  // SSE's "indefinite"
constexpr std::uint64_t DoubleQuiet = 0x0008000000000000;
constexpr std::int32_t IntegerIndefinite = INT32_MIN;
constexpr std::uint16_t InvalidMask = 0x01, OverflowMask = 0x08;

std::uint16_t unmasked;  // the exceptions taken: mask bits clear
FaultTaker take;

bool IsNaN(std::uint32_t a) { return (a & 0x7FFFFFFF) > 0x7F800000; }
bool IsNaN(std::uint64_t a) { return (a & 0x7FFFFFFFFFFFFFFF) > 0x7FF0000000000000; }
bool IsSignalling(std::uint32_t a) { return IsNaN(a) && !(a & SingleQuiet); }
bool IsSignalling(std::uint64_t a) { return IsNaN(a) && !(a & DoubleQuiet); }
bool IsInfinite(std::uint32_t a) { return (a & 0x7FFFFFFF) == 0x7F800000; }
bool IsInfinite(std::uint64_t a) { return (a & 0x7FFFFFFFFFFFFFFF) == 0x7FF0000000000000; }

// Where SSE would trap: an unmasked exception ends the program, located at
// the operation's caller.
[[gnu::always_inline]] inline void Raise(std::uint16_t mask, entry::Fault fault, const void* where) {
    if ((unmasked & mask) && take) take(fault, where);
}

}  // namespace

void SetFaults(std::uint16_t controlWord, FaultTaker taker) {
    unmasked = static_cast<std::uint16_t>(~controlWord & (InvalidMask | OverflowMask));
    take = taker;
}

// Of NaN operands the first is kept, made quiet; a signalling one is invalid.
std::uint32_t SingleAdd(std::uint32_t a, std::uint32_t b) {
    const void* where = __builtin_return_address(0);
    if (IsNaN(a) || IsNaN(b)) {
        if (IsSignalling(a) || IsSignalling(b)) Raise(InvalidMask, entry::Fault::FloatInvalid, where);
        return (IsNaN(a) ? a : b) | SingleQuiet;
    }
    volatile float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
    volatile float r = x + y;
    std::uint32_t sum = std::bit_cast<std::uint32_t>(static_cast<float>(r));
    if (IsNaN(sum)) {  // infinities of opposite signs
        Raise(InvalidMask, entry::Fault::FloatInvalid, where);
        return DefaultNaN;
    }
    if (IsInfinite(sum) && !IsInfinite(a) && !IsInfinite(b)) Raise(OverflowMask, entry::Fault::FloatOverflow, where);
    return sum;
}

// A quiet comparison: only a signalling NaN is invalid.
bool SingleEqual(std::uint32_t a, std::uint32_t b) {
    if (IsNaN(a) || IsNaN(b)) {
        if (IsSignalling(a) || IsSignalling(b))
            Raise(InvalidMask, entry::Fault::FloatInvalid, __builtin_return_address(0));
        return false;
    }
    volatile float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
    return x == y;
}

// To nearest, ties to even: below 2^23 in magnitude, adding and taking away
// 2^23 leaves the CPU's rounding to a whole number; from there on every
// single is whole. A NaN or a value outside the int32 range is invalid and
// gives SSE's integer indefinite, 80000000h.
std::int32_t SingleToInt32(std::uint32_t a) {
    constexpr float TwoTo23 = 8388608.0f, TwoTo31 = 2147483648.0f;
    volatile float x = std::bit_cast<float>(a);
    float v = x;
    if (IsNaN(a) || !(v >= -TwoTo31 && v < TwoTo31)) {
        Raise(InvalidMask, entry::Fault::FloatInvalid, __builtin_return_address(0));
        return IntegerIndefinite;
    }
    if (v > -TwoTo23 && v < TwoTo23) {
        volatile float shifted = v < 0 ? v - TwoTo23 : v + TwoTo23;
        volatile float whole = v < 0 ? shifted + TwoTo23 : shifted - TwoTo23;
        v = whole;
    }
    return static_cast<std::int32_t>(v);
}

std::uint32_t Int32ToSingle(std::int32_t a) {
    volatile std::int32_t x = a;
    volatile float r = static_cast<float>(x);
    return std::bit_cast<std::uint32_t>(static_cast<float>(r));
}

// Exact; a NaN keeps its sign and payload, made quiet.
std::uint64_t SingleToDouble(std::uint32_t a) {
    if (IsNaN(a)) {
        if (IsSignalling(a)) Raise(InvalidMask, entry::Fault::FloatInvalid, __builtin_return_address(0));
        return static_cast<std::uint64_t>(a & 0x80000000) << 32 | 0x7FF0000000000000 | DoubleQuiet |
               static_cast<std::uint64_t>(a & 0x007FFFFF) << 29;
    }
    volatile float x = std::bit_cast<float>(a);
    volatile double r = x;
    return std::bit_cast<std::uint64_t>(static_cast<double>(r));
}

// A NaN keeps its sign and the payload's top 22 bits, made quiet.
std::uint32_t DoubleToSingle(std::uint64_t a) {
    const void* where = __builtin_return_address(0);
    if (IsNaN(a)) {
        if (IsSignalling(a)) Raise(InvalidMask, entry::Fault::FloatInvalid, where);
        return static_cast<std::uint32_t>(a >> 32 & 0x80000000) | 0x7F800000 | SingleQuiet |
               static_cast<std::uint32_t>(a >> 29 & 0x003FFFFF);
    }
    volatile double x = std::bit_cast<double>(a);
    volatile float r = static_cast<float>(x);
    std::uint32_t single = std::bit_cast<std::uint32_t>(static_cast<float>(r));
    if (IsInfinite(single) && !IsInfinite(a)) Raise(OverflowMask, entry::Fault::FloatOverflow, where);
    return single;
}

#endif

}  // namespace fpu
