// IEEE 754 single and double precision in integer arithmetic: the number
// types' software path, for a machine without a coprocessor or a run with
// "NO87=". Every operation gives the bits and the exception flags that the
// x86 hardware (SSE) gives for it: round to nearest, ties to even; denormal
// operands kept, not flushed; the default NaN is the indefinite 0xFFC00000.
#pragma once
#include <cstdint>

namespace soft {

// IEEE 754 exception flags, as the x87/SSE report them.
constexpr std::uint8_t FlagInvalid = 0x01, FlagDenormal = 0x02, FlagDivideByZero = 0x04,
                       FlagOverflow = 0x08, FlagUnderflow = 0x10, FlagPrecision = 0x20;

// Each operation gives its result and ORs the exceptions it raised into *flags.

// a + b (addss): a NaN operand gives the first operand's NaN if it is one,
// else the second's, quieted; inf + -inf gives the indefinite.
std::uint32_t SingleAdd(std::uint32_t a, std::uint32_t b, std::uint8_t* flags);
// Quiet compare (ucomiss): invalid only for a signalling NaN; -0 equals +0.
bool SingleEqual(std::uint32_t a, std::uint32_t b, std::uint8_t* flags);
// Round to nearest, ties to even (cvtss2si); out of range or NaN: INT32_MIN
// and invalid.
std::int32_t SingleToInt32(std::uint32_t a, std::uint8_t* flags);
// Round to nearest even (cvtsi2ss), precision flag when inexact.
std::uint32_t Int32ToSingle(std::int32_t a, std::uint8_t* flags);
// Exact (cvtss2sd); a signalling NaN is quieted with invalid.
std::uint64_t SingleToDouble(std::uint32_t a, std::uint8_t* flags);
// Round to nearest even (cvtsd2ss); overflow, underflow (tiny after rounding
// and inexact) and precision; a NaN is quieted, the top of its payload kept.
std::uint32_t DoubleToSingle(std::uint64_t a, std::uint8_t* flags);

}  // namespace soft
