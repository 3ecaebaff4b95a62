// Windows' side of the interrupt vector table (platform/hosted/vectors.cpp):
// the program's handler values in it decide what the handlers do.
//
//   00h divide error, 04h overflow, 02h coprocessor fault  -> the vectored
//       exception handler maps the exception to the fault, entered at
//       entry::FaultTaken
//   23h Ctrl-C  -> Ctrl-C and Ctrl-Break end the program through
//       entry::BreakTaken with 255, as on DOS: Windows' own code for it,
//       0xC000013A, is negative to a batch file, and IF ERRORLEVEL 1 would
//       miss it
//
// A vector given back leaves the event to Windows' default, with the console
// given back first. "Interrupts disabled" holds Ctrl-C back until they are
// enabled again.
#include "platform/hosted/vectors.h"
#include "platform/win/win.h"

namespace {

using hosted::CtrlCVector;
using hosted::Holds;

// The console hands a Ctrl-C to every program on it, each on a thread of
// its own: kav's copy of the one the child answered may come after the
// child has ended. Within this time of the child's end it is still the child's.
constexpr ULONGLONG ChildBreakGrace = 500;  // ms

HANDLE mainThread;
CRITICAL_SECTION breakLock;  // guards the four below
bool interruptsDisabled;
bool breakPending;
bool childRuns;
ULONGLONG childEnded;  // GetTickCount64 when the last child ended

[[noreturn]] void TakeBreak() { entry::BreakTaken(255); }

// Runs on a thread of its own. The program's thread is stopped where it is
// before the ending runs, as a DOS program is interrupted.
BOOL WINAPI ConsoleBreak(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    EnterCriticalSection(&breakLock);
    if (childRuns || (childEnded && GetTickCount64() - childEnded < ChildBreakGrace)) {
        LeaveCriticalSection(&breakLock);
        return TRUE;
    }
    if (!Holds(CtrlCVector, machine::Handler::CtrlC)) {
        LeaveCriticalSection(&breakLock);
        win::GiveBackConsoleModes();
        return FALSE;
    }
    if (interruptsDisabled) {
        breakPending = true;
        LeaveCriticalSection(&breakLock);
        return TRUE;
    }
    SuspendThread(mainThread);
    LeaveCriticalSection(&breakLock);
    TakeBreak();
}

// The unmasked SSE exceptions the instruction raised: their flags (bits 0-5
// of MXCSR) whose masks (bits 7-12) are clear.
entry::Fault FloatFault(DWORD code, DWORD mxcsr) {
    DWORD raised = mxcsr & ~(mxcsr >> 7) & 0x3F;
    if (raised & 0x04 || code == EXCEPTION_FLT_DIVIDE_BY_ZERO) return entry::Fault::FloatDivideByZero;
    if (raised & 0x08 || code == EXCEPTION_FLT_OVERFLOW) return entry::Fault::FloatOverflow;
    return entry::Fault::FloatInvalid;
}

// A fault inside the report is taken again: the report then ends the
// program at once.
LONG CALLBACK FaultHandler(EXCEPTION_POINTERS* info) {
    DWORD code = info->ExceptionRecord->ExceptionCode;
    entry::Fault fault;
    switch (code) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO: fault = entry::Fault::DivideError; break;
    case EXCEPTION_INT_OVERFLOW: fault = entry::Fault::Overflow; break;
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
    case STATUS_FLOAT_MULTIPLE_FAULTS:
    case STATUS_FLOAT_MULTIPLE_TRAPS: fault = FloatFault(code, info->ContextRecord->MxCsr); break;
    default: return EXCEPTION_CONTINUE_SEARCH;
    }
    if (hosted::FaultHeld(fault)) entry::FaultTaken(fault, machine::LocateCode(info->ExceptionRecord->ExceptionAddress));
    // Not the program's to answer: Windows ends it.
    win::GiveBackConsoleModes();
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

namespace win {

void InstallHandlers() {
    InitializeCriticalSection(&breakLock);
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    AddVectoredExceptionHandler(1, FaultHandler);
    SetConsoleCtrlHandler(ConsoleBreak, TRUE);
}

void LeaveBreakToChild(bool child, bool started) {
    EnterCriticalSection(&breakLock);
    if (!child && started) childEnded = GetTickCount64();
    childRuns = child;
    LeaveCriticalSection(&breakLock);
}

}  // namespace win

namespace dos {

// The handlers look at the table when the event comes: nothing to follow.
void SetVector(std::uint8_t number, FarPointer value) { hosted::StoreVector(number, value); }

}  // namespace dos

namespace machine {

void WriteVectorTable(std::uint8_t number, FarPointer value) { dos::SetVector(number, value); }

void DisableInterrupts() {
    EnterCriticalSection(&breakLock);
    interruptsDisabled = true;
    LeaveCriticalSection(&breakLock);
}

void EnableInterrupts() {
    EnterCriticalSection(&breakLock);
    interruptsDisabled = false;
    bool pending = breakPending && Holds(CtrlCVector, Handler::CtrlC);
    breakPending = false;
    LeaveCriticalSection(&breakLock);
    if (pending) TakeBreak();
}

}  // namespace machine
