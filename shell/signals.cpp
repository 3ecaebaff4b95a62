// kavsh's signals: every signal whose default action ends the process
// removes a named temporary first, then ends kavsh as its default would, so
// that the caller sees the signal as the cause (as PID 1, where the default
// does not end it, with 128 + the signal). SIGPIPE and SIGXFSZ are ignored:
// a closed pipe or the file size limit then fails the write (EPIPE, EFBIG),
// which is reported or, for a message, let go, instead of ending kavsh with
// a temporary left behind or a good copy reported as a death. A signal
// ignored on entry (nohup, a background job) stays ignored.
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "shell/kavsh.h"

namespace kavsh {

namespace {

// The signals whose default is to continue, to stop or to be ignored, and
// those that cannot be caught; every other one ends the process.
constexpr int NotEnding[] = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP, SIGKILL, SIGPIPE, SIGXFSZ};

bool Ending(int signal) {
    for (int s : NotEnding)
        if (s == signal) return false;
    return true;
}

// The named temporary that exists in the target's directory. Both are
// changed only while the cleanup signals are blocked, so the handler sees
// either no temporary or a complete name.
char temporaryName[32];
volatile sig_atomic_t temporaryDirectory = -1;

sigset_t CleanupSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s = 1; s < NSIG; ++s)
        if (Ending(s)) sigaddset(&set, s);
    return set;
}

extern "C" void CleanupSignal(int signal) {
    if (temporaryDirectory >= 0) unlinkat(temporaryDirectory, temporaryName, 0);
    temporaryDirectory = -1;
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

}  // namespace

void InstallSignalHandlers() {
    struct sigaction action{};
    action.sa_handler = CleanupSignal;
    action.sa_mask = CleanupSet();
    action.sa_flags = SA_RESTART;
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction old{};
        // Those the C library keeps for itself refuse (EINVAL), and stay its own.
        if (!Ending(s) || sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

void BlockCleanupSignals(sigset_t& saved) {
    sigset_t set = CleanupSet();
    sigprocmask(SIG_BLOCK, &set, &saved);
}

void RestoreSignalMask(const sigset_t& saved) { sigprocmask(SIG_SETMASK, &saved, nullptr); }

void NoteTemporary(int directory) { temporaryDirectory = directory; }

char* TemporaryNameBuffer() { return temporaryName; }

}  // namespace kavsh
