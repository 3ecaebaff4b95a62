// The DOS platform's x87 sequences (platform/dos/fpu.cpp) on the host's own
// x87, compiled as 32-bit code: the hand-over at start-up, before and after
// the child, in the error report and at the end, run after a "previous
// program" that leaves exception flags and a full register stack. DOSBox
// cannot show these: it emulates no x87 exceptions.
//
// Each sequence must raise nothing (an unmasked exception arrives here as
// SIGFPE) and leave the control word, the flags and the registers as the
// program's start-up and end promise.
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/dos/layout.h"
#include "platform/services.h"

namespace {

constexpr std::uint16_t ProgramControl = 0x1332;
constexpr std::uint16_t ExceptionFlags = 0x00FF;  // the six flags, stack fault, error summary

int failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s  %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

// The 28-byte environment FNSTENV stores in 32-bit code.
struct Environment {
    std::uint16_t control, unused1, status, unused2, tags, unused3;
    std::uint32_t rest[4];
};

// FNSTENV masks every exception once it has stored: the environment is
// loaded again, so that looking changes nothing.
Environment Look() {
    Environment e;
    asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(e) : : "memory");
    return e;
}

// The control word as loaded (bit 6 is reserved and reads as set on a 387
// and later), no flag, the stack pointer at 0 and every register empty.
bool Clean(std::uint16_t control) {
    Environment e = Look();
    return (e.control | 0x0040) == (control | 0x0040) && (e.status & ExceptionFlags) == 0 && (e.status & 0x3800) == 0 && e.tags == 0xFFFF;
}

// A program before kav (or its child) that leaves the unit in a mess, all
// exceptions masked so that nothing traps there: invalid operation, zero
// divide, overflow and precision flags set, a stack fault from a ninth
// push, eight registers in use; then its own control word.
void PreviousProgram(std::uint16_t control) {
    static const float zero = 0.0f;
    static const double huge = 1e300;
    static float narrow;
    static const std::uint16_t masked = 0x037F;
    asm volatile(
        "fninit\n\t"
        "fldcw %[masked]\n\t"
        "fld1\n\tfdivs %[zero]\n\tfstp %%st(0)\n\t"                    // 1/0
        "fldz\n\tfdivs %[zero]\n\tfstp %%st(0)\n\t"                    // 0/0
        "fldl %[huge]\n\tfmull %[huge]\n\tfstps %[narrow]\n\t"         // 1e600 into a single
        "fld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\t"
        "fld1\n\t"                                                     // the ninth: stack fault
        "fldcw %[control]"
        : [narrow] "=m"(narrow)
        : [masked] "m"(masked), [zero] "m"(zero), [huge] "m"(huge), [control] "m"(control)
        : "memory");
}

sigjmp_buf trap;
void OnTrap(int) { siglongjmp(trap, 1); }

// Runs `body`; true when it raised an exception. The unit is initialised
// after a trap, so that what is pending does not trap again.
template <class F>
bool Raises(F body) {
    if (sigsetjmp(trap, 1)) {
        asm volatile("fninit");
        return true;
    }
    body();
    return false;
}

std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Every hardware operation of the number types, each with a known result.
bool Operations() {
    bool ok = fpu::SingleAdd(Bits(1.0f), Bits(2.0f)) == Bits(3.0f);
    ok = ok && fpu::SingleEqual(Bits(1.5f), Bits(1.5f)) && !fpu::SingleEqual(Bits(1.0f), Bits(2.0f));
    ok = ok && fpu::SingleEqual(Bits(0.0f), Bits(-0.0f));
    ok = ok && fpu::SingleToInt32(Bits(2.5f)) == 2 && fpu::SingleToInt32(Bits(-3.5f)) == -4;
    ok = ok && fpu::Int32ToSingle(7) == Bits(7.0f);
    double d = 0.1f;
    std::uint64_t db;
    std::memcpy(&db, &d, 8);
    ok = ok && fpu::SingleToDouble(Bits(0.1f)) == db && fpu::DoubleToSingle(db) == Bits(0.1f);
    return ok;
}

jmp_buf faultTaken;
entry::Fault faultSeen;

}  // namespace

[[noreturn]] void entry::FaultTaken(entry::Fault fault, FarPointer) {
    faultSeen = fault;
    longjmp(faultTaken, 1);
}

int main() {
    std::signal(SIGFPE, OnTrap);

    // The fixture bites: after it, a bare control-word load makes the first
    // operation raise an exception.
    PreviousProgram(0x037F);
    bool bare = Raises([] {
        asm volatile("fldcw %0" : : "m"(ProgramControl));
        fpu::SingleAdd(Bits(1.0f), Bits(2.0f));
    });
    Check(bare, "the previous program's flags become a pending exception under a bare FLDCW of 1332h");

    // Start-up: the user's control word kept, the unit initialised with the program's.
    PreviousProgram(0x037F);
    std::uint16_t user = 0;
    bool raised = Raises([&] {
        user = machine::GetFloatControl();
        machine::InitFloatUnit(ProgramControl);
    });
    Check(!raised && user == 0x037F, "start-up: the user's control word read without raising anything");
    Check(Clean(ProgramControl), "start-up: control word 1332h, no flag, every register empty");
    bool ok = false;
    raised = Raises([&] { ok = Operations(); });
    Check(!raised && ok, "start-up: every operation then raises nothing and gives its result");

    // Release for the child: the unit as the user had it.
    raised = Raises([&] { machine::InitFloatUnit(user); });
    Check(!raised && Clean(0x037F), "release: the user's control word, no flag, every register empty");

    // The child leaves its own mess and control word; the reclaim takes both.
    PreviousProgram(0x027F);
    raised = Raises([&] {
        user = machine::GetFloatControl();
        machine::InitFloatUnit(ProgramControl);
    });
    Check(!raised && user == 0x027F && Clean(ProgramControl), "reclaim: the child's control word kept, the unit clean");
    raised = Raises([&] { ok = Operations(); });
    Check(!raised && ok, "reclaim: every operation then raises nothing");

    // A coprocessor error: the handler's half stores the environment and
    // clears the flags without waiting, so that the pending zero divide is
    // reported, not raised again.
    static const float zero = 0.0f;
    faultSeen = entry::Fault::DivideError;
    raised = Raises([&] {
        if (setjmp(faultTaken) == 0) {
            asm volatile("fld1\n\tfdivs %0" : : "m"(zero));
            kav_coprocessor_fault(0);
        }
    });
    Check(!raised && faultSeen == entry::Fault::FloatDivideByZero, "report: a pending zero divide is told from the status word");

    // The report: the unit initialised with the program's control word again,
    // whatever registers and flags the failing operation left.
    // Three registers in use and a zero divide pending, which 1332h leaves unmasked.
    asm volatile("fld1\n\tfld1\n\tfldpi\n\tfdivs %0" : : "m"(zero));
    raised = Raises([&] { machine::InitFloatUnit(ProgramControl); });
    Check(!raised && Clean(ProgramControl), "report: control word 1332h, no flag, every register empty");
    raised = Raises([&] { ok = Operations(); });
    Check(!raised && ok, "report: every operation then raises nothing");

    // The end: the unit as the user (here: the child) left it.
    raised = Raises([&] { machine::InitFloatUnit(user); });
    Check(!raised && Clean(0x027F), "end: the user's control word, no flag, every register empty");

    // Comparisons under 1332h: FCOMPP would raise invalid operation for a
    // quiet NaN; SingleEqual tells NaNs from their bits and agrees with the
    // host's == everywhere else. A signalling NaN raises as it is loaded,
    // as it did with FUCOMPP.
    machine::InitFloatUnit(ProgramControl);
    const std::uint32_t quietNan = 0x7FC00000, negativeQuietNan = 0xFFC00001, signallingNan = 0x7F800001;
    raised = Raises([&] {
        ok = !fpu::SingleEqual(quietNan, Bits(1.0f)) && !fpu::SingleEqual(Bits(1.0f), negativeQuietNan) &&
             !fpu::SingleEqual(quietNan, quietNan);
    });
    Check(!raised && ok, "compare: a quiet NaN is unequal to everything and raises nothing");
    Check(Raises([&] { fpu::SingleEqual(signallingNan, Bits(1.0f)); }), "compare: a signalling NaN raises invalid operation");
    machine::InitFloatUnit(ProgramControl);
    std::mt19937 random(20261223);
    int differ = 0;
    raised = Raises([&] {
        for (int i = 0; i < 2000000; ++i) {
            std::uint32_t a = random(), b = random() & 7 ? random() : a ^ (random() & 1 ? 0x80000000 : 0);
            // Signalling NaNs are made quiet: they raise, as tested above.
            if ((a & 0x7FC00000) == 0x7F800000 && (a & 0x003FFFFF)) a |= 0x00400000;
            if ((b & 0x7FC00000) == 0x7F800000 && (b & 0x003FFFFF)) b |= 0x00400000;
            float fa, fb;
            std::memcpy(&fa, &a, 4);
            std::memcpy(&fb, &b, 4);
            volatile bool host = fa == fb;
            if (fpu::SingleEqual(a, b) != host) ++differ;
        }
    });
    Check(!raised && differ == 0, "compare: 2000000 pairs (equal, negated, random, NaNs) agree with the host's ==");

    std::printf("%d failed\n", failures);
    return failures ? 1 : 0;
}
