// Load and execute on the host: the interpreter started in a child that
// shares the program's memory until it executes (as posix_spawn does, but
// resetting only the handlers the program has, not every signal), and
// waited for.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <initializer_list>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/host.h"

extern char** environ;

namespace {

// DOS's own name for its interpreter in the root directory, which a host
// does not have: kav's own interpreter, kavsh, installed beside kav.
bool InterpreterBesideProgram(char (&path)[PATH_MAX]) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = 0;
    char* slash = std::strrchr(self, '/');
    if (!slash) return false;
    slash[1] = 0;
    static constexpr char shell[] = "kavsh";
    if (std::strlen(self) + sizeof shell > sizeof path) return false;
    std::strcpy(path, self);
    std::strcat(path, shell);
    return true;
}

// What 4Dh gives for the child's wait status.
dos::ChildEnd EndOf(int status) {
    if (WIFEXITED(status)) return {static_cast<std::uint8_t>(WEXITSTATUS(status)), 0};
    if (WIFSIGNALED(status)) return {static_cast<std::uint8_t>(128 + WTERMSIG(status)), 1};
    return {255, 0};
}

std::uint16_t DosErrorOf(int error) {
    switch (error) {
    case ENOMEM:
    case EAGAIN: return dos::ErrorNotEnoughMemory;
    case ENOENT:
    case ENOTDIR: return dos::ErrorFileNotFound;
    case ENAMETOOLONG: return 3;  // path not found
    case EACCES:
    case EPERM: return 5;   // access denied
    case ENOEXEC: return 11;  // invalid format
    default: return 1;
    }
}

// The one line on standard error that names the program the host tried and
// why it could not start; standard output keeps only the program's report.
void ReportCannotRun(const char* path, std::size_t length, int error) {
    static constexpr char lead[] = "kav: cannot run ";
    host::WriteAll(2, lead, sizeof lead - 1);
    host::WriteAll(2, path, length);
    host::WriteAll(2, ": ", 2);
    const char* reason = std::strerror(error);
    host::WriteAll(2, reason, std::strlen(reason));
    host::WriteAll(2, "\n", 1);
}

std::uint16_t CannotRun(const char* path, std::size_t length, int error) {
    ReportCannotRun(path, length, error);
    std::uint16_t code = DosErrorOf(error);
    host::SetExtendedError(code);
    return code;
}

struct ChildStart {
    const char* path;
    char** argv;
    const sigset_t* mask;
    int error;  // why execve failed, set by the child
};

alignas(64) char childStack[32 * 1024];

// The child, with every signal blocked: the program's handlers reset, the
// mask the program started with, then the interpreter.
__attribute__((no_sanitize("address", "undefined"))) int StartChild(void* argument) {
    auto* start = static_cast<ChildStart*>(argument);
    host::DefaultHandlersInChild();
    sigprocmask(SIG_SETMASK, start->mask, nullptr);
    execve(start->path, start->argv, environ);
    start->error = errno;
    _exit(127);
}

// The child started and, once it has executed the interpreter, its id; or
// -1 with the reason.
pid_t Spawn(const char* path, char** argv, int& error) {
    ChildStart start{path, argv, static_cast<const sigset_t*>(host::StartMask()), 0};
    sigset_t all, saved;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &saved);
    pid_t child = clone(StartChild, childStack + sizeof childStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    error = child < 0 ? errno : start.error;
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    if (child > 0 && error != 0) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        child = -1;
    }
    return child;
}

}  // namespace

namespace dos {

// The path read with backslashes as slashes; argv is { path, "/C", the
// command } from the command tail, or { path } for an empty one; the
// environment is passed on unchanged. While the child runs the program
// ignores SIGINT and SIGQUIT, as system() does, and the child answers them.
// A path longer than the host's limit is refused whole.
std::uint16_t LoadAndExecute(FarPointer pathPointer, const ExecParameterBlock& block) {
    char path[PATH_MAX];
    hosted::ProgramPath copied = hosted::CopyProgramPath(pathPointer, path, sizeof path, true);
    if (copied.result == hosted::ProgramPath::NotFound) {
        host::SetExtendedError(ErrorFileNotFound);
        return ErrorFileNotFound;
    }
    if (copied.result == hosted::ProgramPath::TooLong) return CannotRun(copied.text, copied.length, ENAMETOOLONG);
    if (hosted::IsDefaultInterpreter(path, '/')) InterpreterBesideProgram(path);

    char command[128] = {};
    std::size_t count = 0;
    const char* tail = hosted::CommandTail(block.commandTail, count);
    if (count > 0) std::memcpy(command, tail, count);
    char slashC[] = "/C";
    char* argv[4] = {path, nullptr, nullptr, nullptr};
    if (count >= 3 && command[0] == '/' && (command[1] == 'C' || command[1] == 'c') && command[2] == ' ') {
        argv[1] = slashC;
        argv[2] = command + 3;
    } else if (count > 0) {
        argv[1] = command;
    }

    struct sigaction ignore{}, savedInt, savedQuit;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInt);
    sigaction(SIGQUIT, &ignore, &savedQuit);
    // The wait status is there to be had only with SIGCHLD not ignored: a
    // caller's ignored SIGCHLD, inherited, would have the child reaped
    // unseen. The child gets SIGCHLD at its default too.
    struct sigaction childDefault{}, savedChild;
    childDefault.sa_handler = SIG_DFL;
    sigemptyset(&childDefault.sa_mask);
    sigaction(SIGCHLD, &childDefault, &savedChild);

    // The child gets the dispositions and the mask the program started with.
    int error = 0;
    pid_t child = Spawn(path, argv, error);
    if (child > 0) {
        int status;
        pid_t waited;
        while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        hosted::SetChildEnd(waited == child ? EndOf(status) : dos::ChildEnd{255, 0});
    }
    sigaction(SIGCHLD, &savedChild, nullptr);
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
    if (child > 0) return 0;
    return CannotRun(path, std::strlen(path), error);
}

}  // namespace dos
