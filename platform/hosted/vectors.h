// The interrupt vector table of a hosted program: 256 notional values, none
// of them entered by anything but the platform's own handlers, which look
// here for whether the program's handler is in place.
#pragma once
#include <cstdint>

#include "platform/services.h"

namespace hosted {

using machine::CoprocessorVector;
using machine::CtrlCVector;
using machine::DivideVector;
using machine::OverflowVector;

// The vector `number` holds the program's `handler`.
bool Holds(std::uint8_t number, machine::Handler handler);
// The program answers `fault`: the divide error's or the overflow's handler,
// for the floating-point faults the coprocessor fault's, is in place.
bool FaultHeld(entry::Fault fault);
// Any of the program's fault handlers is in place.
bool AnyFaultHeld();

// The table's part of setting a vector (dos::SetVector and
// machine::WriteVectorTable are the platform's, which follow it with what
// the new value calls for).
void StoreVector(std::uint8_t number, FarPointer value);

}  // namespace hosted
