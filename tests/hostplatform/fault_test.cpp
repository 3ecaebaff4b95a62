// The host's fault handling for real: SIGFPE from the CPU, with the traps of
// control word 1332h, ends the program with the error the fault table gives.
// Each case runs in a child process (a death test) and is judged by its
// return code, which is the error number.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "platform/services.h"
#include "runtime/console.h"
#include "runtime/machine_state.h"
#include "runtime/startup.h"

namespace {

// The program's handlers in place as start-up leaves them; output redirected,
// so that no key prompt waits.
void TakeOverFaults() {
    ResetStartUpState();
    FindFloatUnitAtStart();
    SetUpFloatSupport();
    InstallFaultHandlers();
    RedirectFlags = StandardOutputRedirected | StandardInputRedirected;
}

// The processor's own divide instruction with a zero divisor. A division in
// C++ would be undefined behaviour, which UBSan reports before the CPU faults.
void DivideByZero() {
    int quotient = 1;
    int divisor = 0;
    asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(divisor) : "edx", "cc");
}

std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST(HostFaultDeathTest, IntegerDivisionByZeroIsError11) {
    EXPECT_EXIT(
        {
            TakeOverFaults();
            DivideByZero();
        },
        ::testing::ExitedWithCode(11), "");
}

TEST(HostFaultDeathTest, FloatingPointOverflowIsError6) {
    EXPECT_EXIT(
        {
            TakeOverFaults();
            float big = std::numeric_limits<float>::max();
            fpu::SingleAdd(Bits(big), Bits(big));
        },
        ::testing::ExitedWithCode(6), "");
}

TEST(HostFaultDeathTest, FloatingPointInvalidOperationIsError6) {
    EXPECT_EXIT(
        {
            TakeOverFaults();
            float inf = std::numeric_limits<float>::infinity();
            fpu::SingleAdd(Bits(inf), Bits(-inf));
        },
        ::testing::ExitedWithCode(6), "");
}

TEST(HostFaultDeathTest, FloatingPointDivisionByZeroIsError11) {
    EXPECT_EXIT(
        {
            TakeOverFaults();
            volatile float one = 1.0f;
            volatile float zero = 0.0f;
            volatile float q = one / zero;
            (void)q;
        },
        ::testing::ExitedWithCode(11), "");
}

TEST(HostFaultDeathTest, MaskedFaultsDoNotTrap) {
    // Precision and underflow are masked by the control word: the program goes on.
    EXPECT_EXIT(
        {
            TakeOverFaults();
            float tiny = std::numeric_limits<float>::denorm_min();
            fpu::SingleAdd(Bits(1.0f), Bits(tiny));                  // inexact
            fpu::DoubleToSingle(0x3690000000000000ull);              // underflows to a denormal
            std::_Exit(42);
        },
        ::testing::ExitedWithCode(42), "");
}

TEST(HostFaultDeathTest, AVectorGivenBackLeavesTheSystemDefault) {
    EXPECT_EXIT(
        {
            TakeOverFaults();
            GiveBackFaultVectors();
            GiveBackFloatVectors();
            DivideByZero();
        },
        ::testing::KilledBySignal(SIGFPE), "");
}

}  // namespace
