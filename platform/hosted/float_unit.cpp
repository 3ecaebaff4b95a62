// The coprocessor's control word on the host CPU (platform/hosted/float_unit.h).
#include "platform/hosted/float_unit.h"

#if !KAV_HOST_SSE
#include <csignal>

#include "platform/hosted/vectors.h"
#endif

namespace {

// The control word's fields that the unit keeps: the masks of the six
// exceptions (bits 0-5) and the rounding (bits 10-11).
constexpr std::uint16_t MaskBits = 0x3F;
// What is read back besides: 64-bit precision, and bit 6, which is always set.
constexpr std::uint16_t FixedBits = 0x0340;

#if !KAV_HOST_SSE
// A fault at `where`, as the trap of the CPU's instruction would end it: the
// program's handler when its vector is in place, else the default end by
// SIGFPE (a handler the program set for another fault gives the terminal
// back first, and makes the second signal the default end).
void TakeFault(entry::Fault fault, const void* where) {
    if (hosted::FaultHeld(fault)) entry::FaultTaken(fault, machine::LocateCode(where));
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGFPE);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(SIGFPE);
    std::signal(SIGFPE, SIG_DFL);
    std::raise(SIGFPE);
}

constexpr std::uint16_t RoundingBits = 0x0C00;

// As SSE starts: every exception masked, to nearest.
std::uint16_t control = FixedBits | MaskBits;
#endif

}  // namespace

namespace machine {

// The host CPU's unit is always there.
bool FindFloatUnit() { return true; }

#if KAV_HOST_SSE

// SSE's control and status register takes the x87 control word's exception
// masks (bits 0-5, the same order, at bits 7-12: a mask bit clear traps that
// exception) and rounding (bits 10-11, at 13-14), with every flag cleared,
// so that nothing old is taken. Written directly, so kav needs no libm.
void InitFloatUnit(std::uint16_t controlWord) {
    std::uint32_t mxcsr = static_cast<std::uint32_t>(controlWord & MaskBits) << 7 |
                          static_cast<std::uint32_t>(controlWord >> 10 & 3) << 13;
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

// The same fields read back, in an x87 control word with 64-bit precision.
std::uint16_t GetFloatControl() {
    std::uint32_t mxcsr;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    return static_cast<std::uint16_t>(FixedBits | (mxcsr >> 7 & MaskBits) | (mxcsr >> 13 & 3) << 10);
}

#else

// The masks decide which faults the operations take. They round to nearest,
// the only rounding the program sets; another is kept and read back.
void InitFloatUnit(std::uint16_t controlWord) {
    control = static_cast<std::uint16_t>(FixedBits | (controlWord & (MaskBits | RoundingBits)));
    fpu::SetFaults(control, TakeFault);
}

std::uint16_t GetFloatControl() { return control; }

#endif

}  // namespace machine
