// The interpreter started as a child process, with the signal dispositions
// and the mask the program started with.
//
// On Linux the child is made with clone, sharing the program's memory until
// it executes (as posix_spawn does, but resetting only the signals the
// program has changed, not every one), on a stack of its own with a guard
// page below it: whatever runs in the child before the interpreter (a
// preloaded or audit library's wrapper of execve, say) ends with a fault
// there rather than writing over the program's memory. Why execve failed comes
// back through a close-on-exec pipe, not the shared memory: it arrives also
// where the child is a plain fork (a kernel or emulator that gives no
// CLONE_VM, such as qemu-user). Elsewhere, and in the portable build,
// posix_spawn does it, told which signals to set to default.
#include <cerrno>
#include <csignal>

#include <fcntl.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/posix.h"
#include "platform/posix/linux.h"

#if KAV_LINUX_PATHS
#include <sched.h>
#include <sys/mman.h>
#else
#include <spawn.h>
#endif

extern char** environ;

namespace {

#if KAV_LINUX_PATHS

constexpr std::size_t ChildStackSize = 256 * 1024;  // mapped, so only the pages used are ever touched

struct ChildStart {
    const char* path;
    char** argv;
    const sigset_t* mask;
    int report;  // the pipe's writing end: why execve failed, or closed by a start
};

// The child, with every signal blocked: the program's handlers reset, the
// mask the program started with, then the interpreter.
__attribute__((no_sanitize("address", "undefined"))) int StartChild(void* argument) {
    auto* start = static_cast<ChildStart*>(argument);
    posix::DefaultHandlersInChild();
    sigprocmask(SIG_SETMASK, start->mask, nullptr);
    execve(start->path, start->argv, environ);
    int error = errno;
    while (write(start->report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

pid_t StartProcess(const char* path, char** argv, int& error) {
    long page = sysconf(_SC_PAGESIZE);
    std::size_t guard = page > 0 ? static_cast<std::size_t>(page) : 4096;
    void* map = mmap(nullptr, guard + ChildStackSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) {
        error = errno;
        return -1;
    }
    char* stack = static_cast<char*>(map) + guard;
    if (mprotect(stack, ChildStackSize, PROT_READ | PROT_WRITE) != 0) {
        error = errno;
        munmap(map, guard + ChildStackSize);
        return -1;
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = errno;
        munmap(map, guard + ChildStackSize);
        return -1;
    }
    ChildStart start{path, argv, static_cast<const sigset_t*>(posix::StartMask()), report[1]};
    sigset_t all, saved;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &saved);
    pid_t child = clone(StartChild, stack + ChildStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    error = child < 0 ? errno : 0;
    close(report[1]);
    if (child > 0) {
        // Nothing to read (end of file) once the interpreter has started.
        int reported = 0;
        ssize_t got;
        while ((got = read(report[0], &reported, sizeof reported)) < 0 && errno == EINTR) {
        }
        if (got == static_cast<ssize_t>(sizeof reported)) error = reported;
    }
    close(report[0]);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    munmap(map, guard + ChildStackSize);
    if (child > 0 && error != 0) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        child = -1;
    }
    return child;
}

#else

pid_t StartProcess(const char* path, char** argv, int& error) {
    posix_spawnattr_t attributes;
    error = posix_spawnattr_init(&attributes);
    if (error != 0) return -1;
    sigset_t defaults;
    posix::ChildDefaultSignals(defaults);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, static_cast<const sigset_t*>(posix::StartMask()));
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    error = posix_spawn(&child, path, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? child : -1;
}

#endif

}  // namespace

namespace posix {

pid_t Spawn(const char* path, char** argv, int& error) { return StartProcess(path, argv, error); }

}  // namespace posix
