// The host's side of the interrupt vector table (platform/hosted/vectors.cpp):
// the program's handler values in it decide the signal dispositions.
//
//   00h divide error, 04h overflow, 02h coprocessor fault  -> SIGFPE, mapped
//       by si_code to the fault, entered at entry::FaultTaken
//   23h Ctrl-C  -> SIGINT, SIGTERM, SIGHUP end the program through
//       entry::BreakTaken with 128 + the signal number
//
// A vector given back restores the default end, with the terminal made
// usable first. A signal that was ignored when the program started stays
// ignored. "Interrupts disabled" holds the asynchronous signals back.
//
// Every disposition is set with a system call only when it changes: the
// ending signals keep one handler, which takes the vector table's answer
// from a variable, and holding them back is a mark that the handler reads (a
// signal that comes while they are held is taken when they are enabled).
//
// A stop (SIGTSTP, Ctrl-Z) gives the terminal back before the program stops;
// a continue (SIGCONT) takes it again, and the program goes on where it was.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "platform/hosted/vectors.h"
#include "platform/posix/posix.h"

namespace {

using hosted::CtrlCVector;
using hosted::Holds;

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The signals whose disposition the program changes, each kept as the child's
// when it was ignored at start.
constexpr int StartSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGXFSZ};

sigset_t startMask;
bool ignoredAtStart[NSIG];

// Read by the signal handlers: the ending signals held back, those that came
// meanwhile (a bit for each signal number, all below 32), and whether
// SIGINT, SIGTERM and SIGHUP go to the program's Ctrl-C handler.
volatile sig_atomic_t interruptsDisabled;
volatile sig_atomic_t heldSignals;
volatile sig_atomic_t breakTaken;
bool endingInstalled;
int faultTaken = -1;  // the SIGFPE disposition set: 1 the program's, 0 the default

// A signal's default end, after the terminal has been made usable.
extern "C" void EndBySignal(int signal) {
    posix::RestoreTerminal();
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

// The default stop, with the terminal given back first. The ending signals
// wait until the program has been continued and has taken the terminal again.
extern "C" void StopSignal(int signal) {
    int savedErrno = errno;
    posix::GiveBackTerminal();
    struct sigaction dfl{}, mine;
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, &mine);
    sigset_t only, saved;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, &saved);
    raise(signal);  // stopped here until continued
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    sigaction(signal, &mine, nullptr);
    posix::TakeTerminalAgain();
    errno = savedErrno;
}

// Also a continue after a stop the program did not see (SIGTTIN, SIGSTOP).
extern "C" void ContinueSignal(int) {
    int savedErrno = errno;
    posix::TakeTerminalAgain();
    errno = savedErrno;
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT: held back while interrupts are
// disabled, else the program's Ctrl-C (not SIGQUIT) or the default end.
extern "C" void EndingSignal(int signal) {
    if (interruptsDisabled) {
        heldSignals = heldSignals | 1 << signal;
        return;
    }
    if (breakTaken && signal != SIGQUIT) entry::BreakTaken(static_cast<std::uint8_t>(128 + signal));
    EndBySignal(signal);
}

extern "C" void FloatSignal(int, siginfo_t* info, void*) {
    entry::Fault fault;
    switch (info->si_code) {
    case FPE_INTDIV: fault = entry::Fault::DivideError; break;
    case FPE_INTOVF: fault = entry::Fault::Overflow; break;
    case FPE_FLTDIV: fault = entry::Fault::FloatDivideByZero; break;
    case FPE_FLTOVF: fault = entry::Fault::FloatOverflow; break;
    default: fault = entry::Fault::FloatInvalid; break;
    }
    if (hosted::FaultHeld(fault)) entry::FaultTaken(fault, machine::LocateCode(info->si_addr));
    // Not the program's to answer: the instruction runs again and the
    // default action ends the program.
    posix::RestoreTerminal();
    faultTaken = 0;
    signal(SIGFPE, SIG_DFL);
}

void Dispose(int signal, void (*handler)(int)) {
    if (ignoredAtStart[signal]) return;
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int s : EndingSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

// SIGFPE is taken while any of the program's fault handlers is in place. A
// fault inside the report is taken again (SA_NODEFER): the report then ends
// the program at once.
void SetFaultSignal() {
    bool taken = hosted::AnyFaultHeld();
    if (faultTaken == taken) return;
    faultTaken = taken;
    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    if (taken) {
        action.sa_sigaction = FloatSignal;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
    } else {
        action.sa_handler = SIG_DFL;
    }
    sigaction(SIGFPE, &action, nullptr);
}

}  // namespace

namespace posix {

void InitSignals() {
    sigprocmask(SIG_SETMASK, nullptr, &startMask);
    for (int s : StartSignals) {
        struct sigaction current;
        ignoredAtStart[s] = sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }
    // A write to a closed pipe, or past the file size limit, fails like any
    // other write: not looked at.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    SetBreakSignals();
    SetFaultSignal();
    Dispose(SIGTSTP, StopSignal);
    Dispose(SIGCONT, ContinueSignal);
}

bool IgnoredAtStart(int signal) { return signal > 0 && signal < NSIG && ignoredAtStart[signal]; }
const void* StartMask() { return &startMask; }

void SetBreakSignals() {
    breakTaken = Holds(CtrlCVector, machine::Handler::CtrlC);
    if (endingInstalled) return;
    endingInstalled = true;
    for (int s : EndingSignals) Dispose(s, EndingSignal);
}

__attribute__((no_sanitize("address", "undefined"))) void DefaultHandlersInChild() {
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    for (int s : StartSignals)
        if (!ignoredAtStart[s]) sigaction(s, &dfl, nullptr);
    sigaction(SIGCONT, &dfl, nullptr);
    sigaction(SIGFPE, &dfl, nullptr);
}

void ChildDefaultSignals(sigset_t& set) {
    sigemptyset(&set);
    for (int s : StartSignals)
        if (!ignoredAtStart[s]) sigaddset(&set, s);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGFPE);
}

}  // namespace posix

namespace hosted {

// The signal dispositions follow the vectors of Ctrl-C and the faults.
void VectorSet(std::uint8_t number) {
    if (number == CtrlCVector) posix::SetBreakSignals();
    if (number == DivideVector || number == OverflowVector || number == CoprocessorVector) SetFaultSignal();
}

}  // namespace hosted

namespace machine {

void DisableInterrupts() { interruptsDisabled = true; }

// What came meanwhile is taken now, as an unblocked signal would be.
void EnableInterrupts() {
    if (!interruptsDisabled) return;
    interruptsDisabled = false;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    for (int s : EndingSignals) {
        if (!(heldSignals & 1 << s)) continue;
        heldSignals = heldSignals & ~(1 << s);
        raise(s);
    }
}

}  // namespace machine
