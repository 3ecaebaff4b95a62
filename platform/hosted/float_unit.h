// The host CPU's floating-point unit as the coprocessor's stand-in. On x86
// with SSE2 the number operations are SSE instructions and the SSE control
// and status register traps their unmasked faults. Any other CPU (ARM and
// s390x, and i386 compiled without SSE2, whose x87 registers hold more
// precision than a single) computes through the compiler's arithmetic and
// cannot be relied on to trap: there each operation tests its own result
// and takes an unmasked fault itself, where SSE would have trapped.
#pragma once
#include <cstdint>

#include "platform/services.h"

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define KAV_HOST_SSE 1
#else
#define KAV_HOST_SSE 0
#endif

#if !KAV_HOST_SSE
namespace fpu {

// Ends the program for a fault at `where` (a code address); it does not return.
using FaultTaker = void (*)(entry::Fault fault, const void* where);

// The exception masks of an x87 control word (bit clear: the exception is
// taken) and where a fault goes. Until this is called nothing is taken, as
// with SSE's masks at their default: the simulated PC never calls it.
void SetFaults(std::uint16_t controlWord, FaultTaker take);

}  // namespace fpu
#endif
