// Failures: how a run-time operation fails (a numbered run-time error or a
// fatal failure, neither of which returns), the faults that fail the same
// way, and the call site that locates a failure.
#pragma once
#include <cstdint>

#include "platform/services.h"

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

// Both end the program with the report of the failure (runtime/end.h).
[[noreturn]] void RaiseError(std::uint8_t number);
[[noreturn]] void RaiseFatal(MessageCode code);

// Every run-time operation that the program calls marks itself with a
// RuntimeEntry made from its own return address: a failure inside is then
// located at the program's call, and a fault knows it was taken inside the
// run-time services. Nested operations keep the outermost call site.
class RuntimeEntry {
public:
    explicit RuntimeEntry(const void* returnAddress);
    ~RuntimeEntry();
    RuntimeEntry(const RuntimeEntry&) = delete;
    RuntimeEntry& operator=(const RuntimeEntry&) = delete;
};
#define KAV_RUNTIME_ENTRY() RuntimeEntry runtimeEntry_(__builtin_return_address(0))

// Where the program last called into the run-time services, or where a
// fault interrupted its own code: the location a report shows.
FarPointer ProgramCallSite();
