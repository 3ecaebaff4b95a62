// The host's side of the interrupt vector table (platform/hosted/vectors.cpp):
// the program's handler values in it decide the signal dispositions.
//
//   00h divide error, 04h overflow, 02h coprocessor fault  -> SIGFPE, mapped
//       by si_code to the fault, entered at entry::FaultTaken
//   23h Ctrl-C  -> SIGINT, SIGTERM, SIGHUP end the program through
//       entry::BreakTaken with 128 + the signal number
//
// A vector given back restores the default end, with the terminal made
// usable first. Every other signal whose default ends the process (SIGUSR1,
// SIGALRM, SIGXCPU, a real-time signal...) ends it the same way: the
// terminal made usable, then the default end. As PID 1, where a default end
// does not end the process, the end is 128 + the signal. A signal that was
// ignored when the program started, or had a handler already (a sanitizer's),
// stays so. While the interpreter runs, an ending signal sent to the program
// alone is passed to the interpreter, and the program ends by it once the
// interpreter has ended. "Interrupts disabled" holds the asynchronous
// signals back.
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
// The signals whose default does not end the process, those that cannot be
// caught, and those the program handles otherwise (the faults' SIGFPE); every
// other one is an other ending signal.
constexpr int NotOtherEnding[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGFPE,  SIGPIPE, SIGXFSZ, SIGCHLD,
                                  SIGCONT, SIGURG,  SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP, SIGKILL};

sigset_t startMask;
bool ignoredAtStart[NSIG];
bool otherEnding[NSIG];  // given OtherEndingSignal
sigset_t endingSet;      // every signal that ends the program, blocked in each handler

// The interpreter while it runs, and the first ending signal passed to it.
volatile sig_atomic_t childRunning = 0;
volatile sig_atomic_t passedSignal = 0;

// Read by the signal handlers: the ending signals held back, those that came
// meanwhile (a bit for each signal number, all below 32), and whether
// SIGINT, SIGTERM and SIGHUP go to the program's Ctrl-C handler.
volatile sig_atomic_t interruptsDisabled;
volatile sig_atomic_t heldSignals;
volatile sig_atomic_t breakTaken;
bool endingInstalled;
int faultTaken = -1;  // the SIGFPE disposition set: 1 the program's, 0 the default end

// A signal's default end, after the terminal has been made usable.
extern "C" [[noreturn]] void EndBySignal(int signal) {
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
    _exit(128 + signal);  // PID 1: the default end does not end it
}

// The interpreter runs: the signal is its too, and the program ends by it
// after the interpreter (LoadAndExecute). True when it was passed.
bool PassedToChild(int signal) {
    pid_t child = static_cast<pid_t>(childRunning);
    if (child <= 0) return false;
    if (!passedSignal) passedSignal = signal;
    kill(child, signal);
    return true;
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
    if (PassedToChild(signal)) return;
    if (interruptsDisabled) {
        heldSignals = heldSignals | 1 << signal;
        return;
    }
    if (breakTaken && signal != SIGQUIT) entry::BreakTaken(static_cast<std::uint8_t>(128 + signal));
    EndBySignal(signal);
}

extern "C" void OtherEndingSignal(int signal) {
    if (PassedToChild(signal)) return;
    EndBySignal(signal);
}

extern "C" void FloatSignal(int signal, siginfo_t* info, void*) {
    // Sent by a process (kill), not raised by an instruction: an ending signal like the others.
    if (info->si_code <= 0) {
        if (!PassedToChild(signal)) EndBySignal(signal);
        return;
    }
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
    ::signal(SIGFPE, SIG_DFL);
}

void Dispose(int signal, void (*handler)(int)) {
    if (ignoredAtStart[signal]) return;
    struct sigaction action{};
    action.sa_handler = handler;
    action.sa_mask = endingSet;
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

bool OtherEnding(int signal) {
    for (int s : NotOtherEnding)
        if (s == signal) return false;
    return true;
}

// Each other ending signal at its default now (not ignored, no handler of
// someone else's; those the C library keeps for itself refuse) taken over.
void TakeOtherEndingSignals() {
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction current;
        if (!OtherEnding(s) || sigaction(s, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
        sigaddset(&endingSet, s);
        otherEnding[s] = true;
    }
    for (int s : EndingSignals) sigaddset(&endingSet, s);
    for (int s = 1; s < NSIG; ++s)
        if (otherEnding[s]) Dispose(s, OtherEndingSignal);
}

// SIGFPE is taken while any of the program's fault handlers is in place. A
// fault inside the report is taken again (SA_NODEFER): the report then ends
// the program at once. Otherwise it ends the program as the other ending
// signals do, the terminal made usable first.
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
        action.sa_handler = OtherEndingSignal;
        action.sa_mask = endingSet;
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
    sigemptyset(&endingSet);
    TakeOtherEndingSignals();
    SetBreakSignals();
    SetFaultSignal();
    Dispose(SIGTSTP, StopSignal);
    Dispose(SIGCONT, ContinueSignal);
}

void BlockEndingSignals(void* saved) { sigprocmask(SIG_BLOCK, &endingSet, static_cast<sigset_t*>(saved)); }

void NoteChild(pid_t child) { childRunning = child; }

int TakePassedSignal() {
    int signal = passedSignal;
    passedSignal = 0;
    return signal;
}

void EndBy(int signal) { EndBySignal(signal); }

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
    for (int s = 1; s < NSIG; ++s)
        if (otherEnding[s]) sigaction(s, &dfl, nullptr);
    sigaction(SIGCONT, &dfl, nullptr);
    sigaction(SIGFPE, &dfl, nullptr);
}

void ChildDefaultSignals(sigset_t& set) {
    sigemptyset(&set);
    for (int s : StartSignals)
        if (!ignoredAtStart[s]) sigaddset(&set, s);
    for (int s = 1; s < NSIG; ++s)
        if (otherEnding[s]) sigaddset(&set, s);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGFPE);
}

}  // namespace posix

namespace dos {

// The signal dispositions follow the vectors of Ctrl-C and the faults.
void SetVector(std::uint8_t number, FarPointer value) {
    hosted::StoreVector(number, value);
    if (number == CtrlCVector) posix::SetBreakSignals();
    if (number == hosted::DivideVector || number == hosted::OverflowVector || number == hosted::CoprocessorVector)
        SetFaultSignal();
}

}  // namespace dos

namespace machine {

void WriteVectorTable(std::uint8_t number, FarPointer value) { dos::SetVector(number, value); }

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
