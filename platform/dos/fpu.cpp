// The coprocessor (x87) for the DOS build: the hardware path of the number
// types, its control word, and the coprocessor-error handler's C++ half.
// Every instruction here is a 287's too: a 386 may have either.
//
// Each operation ends with FWAIT, so that an unmasked exception is taken
// inside the operation that caused it rather than at some later x87
// instruction.
#include "platform/dos/layout.h"
#include "platform/services.h"
#include "platform/resident.h"

namespace {
// x87 status word exception bits.
constexpr std::uint16_t InvalidOperation = 0x0001;
constexpr std::uint16_t ZeroDivide = 0x0004;

bool IsNan(std::uint32_t single) { return (single & 0x7FFFFFFF) > 0x7F800000; }
}  // namespace

namespace fpu {

std::uint32_t SingleAdd(std::uint32_t a, std::uint32_t b) {
    std::uint32_t r;
    asm volatile("flds %1\n\tfadds %2\n\tfstps %0\n\tfwait" : "=m"(r) : "m"(a), "m"(b));
    return r;
}

// FCOMPP, which every coprocessor has (FUCOMPP is the 387's): it differs
// only in taking a quiet NaN as an invalid operation, which the program's
// control word leaves unmasked. A NaN is therefore told from its bits and
// compares unequal without a comparison; it is still loaded, so that a
// signalling NaN raises invalid operation as it does in every other
// operation.
bool SingleEqual(std::uint32_t a, std::uint32_t b) {
    if (IsNan(a) || IsNan(b)) {
        asm volatile("flds %0\n\tflds %1\n\tfstp %%st(0)\n\tfstp %%st(0)\n\tfwait" : : "m"(a), "m"(b));
        return false;
    }
    std::uint16_t status;
    asm volatile("flds %1\n\tflds %2\n\tfcompp\n\tfnstsw %0\n\tfwait" : "=a"(status) : "m"(a), "m"(b));
    // C3 set: equal.
    return status & 0x4000;
}

// FISTP rounds as the control word says: to nearest, ties to even.
std::int32_t SingleToInt32(std::uint32_t a) {
    std::int32_t r;
    asm volatile("flds %1\n\tfistpl %0\n\tfwait" : "=m"(r) : "m"(a));
    return r;
}

std::uint32_t Int32ToSingle(std::int32_t a) {
    std::uint32_t r;
    asm volatile("fildl %1\n\tfstps %0\n\tfwait" : "=m"(r) : "m"(a));
    return r;
}

std::uint64_t SingleToDouble(std::uint32_t a) {
    std::uint64_t r;
    asm volatile("flds %1\n\tfstpl %0\n\tfwait" : "=m"(r) : "m"(a));
    return r;
}

std::uint32_t DoubleToSingle(std::uint64_t a) {
    std::uint32_t r;
    asm volatile("fldl %1\n\tfstps %0\n\tfwait" : "=m"(r) : "m"(a));
    return r;
}

}  // namespace fpu

namespace machine {

// FNSTCW waits for nothing and raises nothing that is pending.
KAV_RESIDENT std::uint16_t GetFloatControl() {
    std::uint16_t controlWord;
    asm volatile("fnstcw %0" : "=m"(controlWord));
    return controlWord;
}

// The standard probe: after FNINIT a unit's status word reads 0 and its
// control word has every exception masked; with no unit, the stores store
// nothing and the preset words stay. The control word found goes back.
bool FindFloatUnit() {
    std::uint16_t found = 0, status = 0x5A5A, control = 0;
    asm volatile("fnstcw %0\n\tfninit\n\tfnstsw %1\n\tfnstcw %2"
                 : "+m"(found), "+m"(status), "+m"(control));
    if ((status & 0xFF) != 0 || (control & 0x103F) != 0x003F) return false;
    asm volatile("fldcw %0" : : "m"(found));
    return true;
}

// FNINIT first: flags and registers left by an earlier program would turn
// into pending exceptions as soon as a control word unmasks them.
KAV_RESIDENT void InitFloatUnit(std::uint16_t controlWord) { asm volatile("fninit\n\tfldcw %0" : : "m"(controlWord)); }

}  // namespace machine

// FNSTENV in its 14-byte real-mode form: the operand size of 16-bit code; 32-bit
// code (the host's x87 tests, KAV_X87_CODE32) asks for it with the operand-size
// prefix. GNU as and LLVM's assembler both take these spellings (not "fnstenvs").
#ifdef KAV_X87_CODE32
#define KAV_FNSTENV16 "data16 fnstenv"
#else
#define KAV_FNSTENV16 "fnstenv"
#endif

// The 16-bit real-mode environment FNSTENV stores.
struct [[gnu::packed]] FloatEnvironment {
    std::uint16_t control, status, tags;
    std::uint16_t instructionLow;   // linear address bits 0-15
    std::uint16_t instructionHigh;  // bits 12-15: address bits 16-19
    std::uint16_t operandLow, operandHigh;
};
static_assert(sizeof(FloatEnvironment) == 14);

// The error is told from the status word; the location is the x87
// instruction that raised it when that lies in the program's segment (the
// interrupted CS:IP is inside the BIOS that routed the error to 02h).
extern "C" KAV_RESIDENT void kav_coprocessor_fault(std::uint32_t interrupted) {
    // Zeroed first: an emulator that stores only the first three words
    // leaves an address of 0, which is never in the program's segment.
    FloatEnvironment env{};
    asm volatile(KAV_FNSTENV16 " %0\n\tfnclex" : "=m"(env));
    std::uint16_t pending = env.status & ~env.control;
    entry::Fault fault = pending & InvalidOperation ? entry::Fault::FloatInvalid
                         : pending & ZeroDivide     ? entry::Fault::FloatDivideByZero
                                                    : entry::Fault::FloatOverflow;
    std::uint32_t linear =
        (static_cast<std::uint32_t>(env.instructionHigh & 0xF000) << 4) | env.instructionLow;
    std::uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    std::uint32_t base = static_cast<std::uint32_t>(cs) << 4;
    FarPointer location = interrupted;
    if (linear >= base && linear - base < 0x10000)
        location = MakeFar(cs, static_cast<std::uint16_t>(linear - base));
    entry::FaultTaken(fault, location);
}
