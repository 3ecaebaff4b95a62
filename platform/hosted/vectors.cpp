// The vector table every hosted build keeps; setting a vector, and what
// follows from it (signal dispositions, console handlers), is the
// platform's (hosted::StoreVector does the table's part).
#include "platform/hosted/vectors.h"

#include <array>
#include <cstddef>

namespace {

// What a machine has before any program runs: vector n points at F000:n*4.
constexpr std::array<FarPointer, 256> StartVectors() {
    std::array<FarPointer, 256> v{};
    for (std::size_t n = 0; n < 256; ++n) v[n] = MakeFar(0xF000, static_cast<std::uint16_t>(n * 4));
    return v;
}
std::array<FarPointer, 256> vectors = StartVectors();

}  // namespace

namespace hosted {

void StoreVector(std::uint8_t number, FarPointer value) { vectors[number] = value; }

bool Holds(std::uint8_t number, machine::Handler handler) {
    return vectors[number] == machine::HandlerVector(handler);
}

bool FaultHeld(entry::Fault fault) {
    switch (fault) {
    case entry::Fault::DivideError: return Holds(DivideVector, machine::Handler::DivideError);
    case entry::Fault::Overflow: return Holds(OverflowVector, machine::Handler::Overflow);
    default: return Holds(CoprocessorVector, machine::Handler::CoprocessorFault);
    }
}

bool AnyFaultHeld() {
    return Holds(DivideVector, machine::Handler::DivideError) || Holds(OverflowVector, machine::Handler::Overflow) ||
           Holds(CoprocessorVector, machine::Handler::CoprocessorFault);
}

}  // namespace hosted

namespace dos {

FarPointer GetVector(std::uint8_t number) { return vectors[number]; }

}  // namespace dos

namespace machine {

// The one table, as through DOS (writing it is the platform's, as SetVector is).
FarPointer ReadVectorTable(std::uint8_t number) { return dos::GetVector(number); }

// No timer interrupt reaches a hosted program.
void MaskTimerInterrupt() {}
void RestoreTimerInterrupt() {}

}  // namespace machine
