// Load and execute on the host: the interpreter started with posix_spawn and
// waited for.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <initializer_list>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/host.h"

extern char** environ;

namespace {

// DOS's own name for its interpreter in the root directory, which a host
// does not have: kav's own interpreter, kavsh, installed beside kav.
bool IsDefaultInterpreter(const char* path) {
    static constexpr char name[] = "/COMMAND.COM";
    for (std::size_t i = 0; i < sizeof name; ++i) {
        char c = path[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != name[i]) return false;
    }
    return true;
}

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

// What 4Dh gives: the wait status of the last child, once.
dos::ChildEnd childEnd;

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

}  // namespace

namespace dos {

ChildEnd GetChildReturnCode() {
    ChildEnd end = childEnd;
    childEnd = {0, 0};
    return end;
}

// The path read with backslashes as slashes; argv is { path, "/C", the
// command } from the command tail, or { path } for an empty one; the
// environment is passed on unchanged. While the child runs the program
// ignores SIGINT and SIGQUIT, as system() does, and the child answers them.
std::uint16_t LoadAndExecute(FarPointer pathPointer, const ExecParameterBlock& block) {
    std::size_t room = 0;
    const std::uint8_t* source = hosted::Resolve(pathPointer, room);
    if (!source) {
        host::SetExtendedError(ErrorFileNotFound);
        return ErrorFileNotFound;
    }
    // A path longer than the host's limit is refused whole: cut short, it
    // could name another program.
    char path[PATH_MAX];
    std::size_t length = 0;
    while (length < room && source[length]) {
        char c = static_cast<char>(source[length]);
        if (length == sizeof path - 1) {
            std::size_t given = length;
            while (given < room && source[given]) ++given;
            return CannotRun(reinterpret_cast<const char*>(source), given, ENAMETOOLONG);
        }
        path[length++] = c == '\\' ? '/' : c;
    }
    path[length] = 0;
    if (IsDefaultInterpreter(path)) InterpreterBesideProgram(path);

    char command[128] = {};
    std::size_t tailRoom = 0;
    const std::uint8_t* tail = hosted::Resolve(block.commandTail, tailRoom);
    std::uint8_t count = tail && tailRoom > 0 ? tail[0] : 0;
    if (tail && count + 1u > tailRoom) count = static_cast<std::uint8_t>(tailRoom - 1);
    if (count > 127) count = 127;
    if (count > 0) std::memcpy(command, tail + 1, count);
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
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE})
        if (!host::IgnoredAtStart(s)) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, static_cast<const sigset_t*>(host::StartMask()));
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t child;
    int error = posix_spawn(&child, path, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error == 0) {
        int status;
        pid_t waited;
        while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        childEnd = waited == child ? EndOf(status) : dos::ChildEnd{255, 0};
    }
    sigaction(SIGCHLD, &savedChild, nullptr);
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
    if (error == 0) return 0;
    return CannotRun(path, std::strlen(path), error);
}

}  // namespace dos
