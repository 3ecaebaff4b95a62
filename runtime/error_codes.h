// The codes of the failures: the message code a report is written for (a
// numbered run-time error or a fatal failure) and the numbered errors the
// run-time services raise. Names only: every layer may use them.
#pragma once
#include <cstdint>

using MessageCode = std::uint16_t;

constexpr MessageCode NumberedError = 0x1000;     // + the error number
constexpr MessageCode TextSpaceCorrupt = 0x9000;
constexpr MessageCode NeedsDos210 = 0x9800;
constexpr MessageCode NoRoomForTexts = 0x9802;
constexpr MessageCode MemoryArenaError = 0x9803;
constexpr MessageCode FarHeapCorrupt = 0x9804;

// The numbered errors the run-time services raise.
namespace error {
constexpr std::uint8_t IllegalFunctionCall = 5;
constexpr std::uint8_t Overflow = 6;
constexpr std::uint8_t OutOfMemory = 7;
constexpr std::uint8_t DivisionByZero = 11;
constexpr std::uint8_t OutOfStringSpace = 14;
constexpr std::uint8_t FormulaTooComplex = 16;
}  // namespace error
