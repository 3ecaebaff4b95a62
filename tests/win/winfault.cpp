// Windows' fault handling for real, under Wine: the CPU's exception, taken
// by the vectored handler with the traps of control word 1332h, ends the
// program with the error the fault table gives. One case per run, named by
// the argument; the shell test judges the return code (the error number).
//
//   winfault divide | float-overflow | float-invalid | float-divide | masked | given-back
#include <cstring>
#include <limits>

#include "platform/services.h"
#include "platform/win/win.h"
#include "runtime/console.h"
#include "runtime/machine_state.h"
#include "runtime/startup.h"

namespace {

void DivideByZero() {
    volatile int a = 1;
    volatile int b = 0;
    volatile int c = a / b;
    (void)c;
}

std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 100;
    const char* fault = argv[1];
    // The program's handlers in place as start-up leaves them; output
    // redirected, so that no key prompt waits.
    win::KeepConsoleModes();
    win::InstallHandlers();
    ResetStartUpState();
    FindFloatUnitAtStart();
    SetUpFloatSupport();
    InstallFaultHandlers();
    RedirectFlags = StandardOutputRedirected | StandardInputRedirected;
    if (std::strcmp(fault, "divide") == 0) DivideByZero();
    if (std::strcmp(fault, "float-overflow") == 0) {
        float big = std::numeric_limits<float>::max();
        fpu::SingleAdd(Bits(big), Bits(big));
    }
    if (std::strcmp(fault, "float-invalid") == 0) {
        float inf = std::numeric_limits<float>::infinity();
        fpu::SingleAdd(Bits(inf), Bits(-inf));
    }
    if (std::strcmp(fault, "float-divide") == 0) {
        volatile float one = 1.0f;
        volatile float zero = 0.0f;
        volatile float q = one / zero;
        (void)q;
    }
    if (std::strcmp(fault, "masked") == 0) {
        // Precision and underflow are masked by the control word: the program goes on.
        float tiny = std::numeric_limits<float>::denorm_min();
        fpu::SingleAdd(Bits(1.0f), Bits(tiny));      // inexact
        fpu::DoubleToSingle(0x3690000000000000ull);  // underflows to a denormal
        return 42;
    }
    if (std::strcmp(fault, "given-back") == 0) {
        GiveBackFaultVectors();
        GiveBackFloatVectors();
        DivideByZero();
    }
    return 101;  // no fault taken
}
