// The host's fault handling for real: SIGFPE from the CPU, with the traps of
// control word 1332h (or, on a CPU that cannot trap, the number operations'
// own test of their results), ends the program with the error the fault
// table gives.
// Each case runs in a child process (a death test) and is judged by its
// return code, which is the error number.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "platform/hosted/float_unit.h"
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

// The processor's own divide instruction with a zero divisor, where it traps
// (x86 and s390x; an ARM core's division by zero gives 0). A division in C++
// would be undefined behaviour, which UBSan reports before the CPU faults.
#if defined(__x86_64__) || defined(__i386__) || defined(__s390x__)
#define KAV_DIVIDE_TRAPS 1
void DivideByZero() {
    int divisor = 0;
#if defined(__s390x__)
    register long high asm("r2") = 0;  // the dividend in an even-odd pair
    register long low asm("r3") = 1;
    asm volatile("dr %0, %2" : "+d"(high), "+d"(low) : "d"(divisor) : "cc");
#else
    int quotient = 1;
    asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(divisor) : "edx", "cc");
#endif
}
#else
#define KAV_DIVIDE_TRAPS 0
#endif

std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

#if KAV_DIVIDE_TRAPS
TEST(HostFaultDeathTest, IntegerDivisionByZeroIsError11) {
    EXPECT_EXIT(
        {
            TakeOverFaults();
            DivideByZero();
        },
        ::testing::ExitedWithCode(11), "");
}
#endif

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

// A narrowing that overflows, and a signalling NaN, which every operation
// but a plain compare takes as invalid.
TEST(HostFaultDeathTest, NarrowingOverflowIsError6) {
    EXPECT_EXIT(
        {
            TakeOverFaults();
            fpu::DoubleToSingle(0x47F0000000000000ull);  // 2^128
        },
        ::testing::ExitedWithCode(6), "");
}

TEST(HostFaultDeathTest, SignallingNaNsAreError6) {
    for (int operation = 0; operation < 4; ++operation) {
        EXPECT_EXIT(
            {
                TakeOverFaults();
                constexpr std::uint32_t Signalling = 0x7F800001;
                switch (operation) {
                case 0: fpu::SingleAdd(Bits(1.0f), Signalling); break;
                case 1: fpu::SingleEqual(Signalling, Bits(1.0f)); break;
                case 2: fpu::SingleToDouble(Signalling); break;
                default: fpu::DoubleToSingle(0x7FF0000000000001ull); break;
                }
            },
            ::testing::ExitedWithCode(6), "")
            << "operation " << operation;
    }
}

TEST(HostFaultDeathTest, OutOfRangeConversionIsError6) {
    for (std::uint32_t bits : {Bits(2147483648.0f), Bits(-2147483904.0f), 0x7FC00000u}) {
        EXPECT_EXIT(
            {
                TakeOverFaults();
                fpu::SingleToInt32(bits);
            },
            ::testing::ExitedWithCode(6), "")
            << std::hex << bits;
    }
}

// The largest in range, and quiet NaNs where a quiet comparison or a sum
// passes them on: no fault.
TEST(HostFaultDeathTest, InRangeAndQuietOperationsDoNotTrap) {
    EXPECT_EXIT(
        {
            TakeOverFaults();
            bool same = fpu::SingleToInt32(Bits(-2147483648.0f)) == INT32_MIN &&
                        fpu::SingleToInt32(Bits(2147483520.0f)) == 2147483520;
            fpu::SingleEqual(0x7FC00000, Bits(1.0f));
            fpu::SingleAdd(0xFFC00001, Bits(1.0f));
            fpu::SingleToDouble(0x7FC00000);
            std::_Exit(same ? 42 : 1);
        },
        ::testing::ExitedWithCode(42), "");
}

// A float fault when the coprocessor's vector is no longer the program's
// (another fault's handler still in place): the system's default end.
TEST(HostFaultDeathTest, AFloatFaultWithoutItsVectorEndsBySignal) {
    EXPECT_EXIT(
        {
            TakeOverFaults();
            dos::SetVector(machine::CoprocessorVector, 0);
            float big = std::numeric_limits<float>::max();
            fpu::SingleAdd(Bits(big), Bits(big));
            std::_Exit(42);
        },
        ::testing::KilledBySignal(SIGFPE), "");
}

#if KAV_HOST_SSE
// Division is no number operation of the program's: only the SSE unit,
// whose control register the program sets, traps the compiler's own.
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
#endif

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

#if KAV_DIVIDE_TRAPS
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
#endif

}  // namespace
