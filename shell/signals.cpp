// kavsh's signals: the ending signals remove a named temporary first, then
// end kavsh as their default would, so that the caller sees the signal as
// the cause. SIGPIPE and SIGXFSZ are ignored: a closed pipe or the file size
// limit then fails the write (EPIPE, EFBIG), which is reported or, for a
// message, let go, instead of ending kavsh with a temporary left behind or a
// good copy reported as a death.
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "shell/kavsh.h"

namespace kavsh {

namespace {

constexpr int CleanupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The named temporary that exists in the target's directory. Both are
// changed only while the cleanup signals are blocked, so the handler sees
// either no temporary or a complete name.
char temporaryName[32];
volatile sig_atomic_t temporaryDirectory = -1;

sigset_t CleanupSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : CleanupSignals) sigaddset(&set, s);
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
    for (int s : CleanupSignals) {
        struct sigaction old{};
        // A signal ignored on entry (nohup, a background job) stays ignored.
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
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
