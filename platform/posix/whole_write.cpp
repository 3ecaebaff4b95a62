/*
 * Display output goes out with SIGTSTP blocked, so the stop handler's own sequences cannot split
 * it.
 */
#include <csignal>

#include "platform/posix/display.h"
#include "platform/posix/posix.h"

namespace display {

void WriteWhole(int fd, const char* bytes, std::size_t count) {
    sigset_t stop, saved;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, &saved);
    posix::WriteAll(fd, bytes, count);
    // A stop that came meanwhile is taken here.
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace display
