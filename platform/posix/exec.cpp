// Load and execute on the host: the interpreter's path and arguments from
// DOS's form, the child started (spawn.cpp) and waited for, and the reason
// named on standard error when it cannot be started.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <strings.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/hosted/dry_run.h"
#include "platform/hosted/harmless.h"
#include "platform/posix/posix.h"
#include "platform/posix/linux.h"

namespace {

const char* programName;

// `directory` (with its slash) and "kavsh" into `path`; false when it does not fit.
bool ShellIn(const char* directory, std::size_t length, char (&path)[PATH_MAX]) {
    static constexpr char shell[] = "kavsh";
    if (length + sizeof shell > sizeof path) return false;
    std::memcpy(path, directory, length);
    std::memcpy(path + length, shell, sizeof shell);
    return true;
}

// kavsh beside the program file that `name` is, its links followed (a
// link to kav elsewhere finds the kavsh beside kav itself).
bool ShellBesideFile(const char* name, char (&path)[PATH_MAX]) {
    char real[PATH_MAX];
    if (!realpath(name, real)) return false;
    const char* slash = std::strrchr(real, '/');
    return slash && ShellIn(real, static_cast<std::size_t>(slash + 1 - real), path);
}

// A regular file that may be run: a directory of that name in a PATH entry
// is not the program.
bool Executable(const char* candidate) {
    struct stat st;
    return stat(candidate, &st) == 0 && S_ISREG(st.st_mode) && access(candidate, X_OK) == 0;
}

// The program by the name it was started with: the name itself when it has
// a slash, else the first PATH entry that holds an executable file of that
// name (as the shell found it).
bool ShellBesideName(char (&path)[PATH_MAX]) {
    const char* name = programName;
    if (!name || !*name) return false;
    if (std::strchr(name, '/')) return ShellBesideFile(name, path);
    const char* search = std::getenv("PATH");
    for (const char* entry = search; entry && *entry;) {
        const char* end = std::strchr(entry, ':');
        std::size_t length = end ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
        char candidate[PATH_MAX];
        if (length > 0 && length + 1 + std::strlen(name) < sizeof candidate) {
            std::memcpy(candidate, entry, length);
            candidate[length] = '/';
            std::strcpy(candidate + length + 1, name);
            if (Executable(candidate)) return ShellBesideFile(candidate, path);
        }
        entry = end ? end + 1 : nullptr;
    }
    return false;
}

// DOS's own name for its interpreter in the root directory, which a host
// does not have: kav's own interpreter, kavsh, installed beside kav. Where
// kav is comes from /proc/self/exe on Linux; elsewhere, or without /proc,
// from the name kav was started with, and last from the directory it is
// installed in.
void InterpreterBesideProgram(char (&path)[PATH_MAX]) {
#if KAV_LINUX_PATHS
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = 0;
        if (char* slash = std::strrchr(self, '/'); slash && ShellIn(self, static_cast<std::size_t>(slash + 1 - self), path))
            return;
    }
#endif
    if (ShellBesideName(path)) return;
    static constexpr char installed[] = KAV_INSTALL_BINDIR "/";
    ShellIn(installed, sizeof installed - 1, path);
}

// DOS's spelling of the default with a drive, C:\COMMAND.COM, is the default too.
bool IsDefault(const char* path) {
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':') path += 2;
    return hosted::IsDefaultInterpreter(path, '/');
}

// What 4Dh gives for the child's wait status.
dos::ChildEnd EndOf(int status) {
    if (WIFEXITED(status)) return {static_cast<std::uint8_t>(WEXITSTATUS(status))};
    if (WIFSIGNALED(status)) return {static_cast<std::uint8_t>(128 + WTERMSIG(status))};
    return {255};
}

// The DOS code of a failed start. Only a real shortage of memory is "Out of
// memory"; a process limit (EAGAIN) is a start that failed like any other.
std::uint16_t DosErrorOf(int error) {
    switch (error) {
    case ENOMEM: return dos::ErrorNotEnoughMemory;
    case ENOENT:
    case ENOTDIR: return dos::ErrorFileNotFound;
    case ENAMETOOLONG: return hosted::ErrorPathNotFound;
    case EACCES:
    case EPERM: return hosted::ErrorAccessDenied;
    case ENOEXEC: return hosted::ErrorInvalidFormat;
    default: return hosted::ErrorInvalidFunction;
    }
}

// The failed start named on standard error, the path's control bytes shown
// harmlessly, and its DOS code given.
std::uint16_t CannotRun(const char* path, std::size_t length, int error) {
    auto write = [](const char* bytes, std::size_t count) { posix::WriteAll(2, bytes, count); };
    auto writePath = [&] {
        char shown[512];
        for (std::size_t left = length; left > 0;) {
            std::size_t part = left > 100 ? 100 : left;
            posix::WriteAll(2, shown, hosted::Harmless(path + (length - left), part, shown, sizeof shown));
            left -= part;
        }
    };
    const char* reason = std::strerror(error);
    return hosted::CannotRun(write, writePath, reason, std::strlen(reason), "\n", DosErrorOf(error));
}

// Why the day file `name` in the current directory could not be copied (an
// errno, or -1: not a regular file), 0 when it can be: found as kavsh finds
// it (another letter case when no file has the name exactly), a regular file
// that this user can read.
int DayFileProblem(const char* name) {
    char found[NAME_MAX + 1];
    struct stat st;
    if (stat(name, &st) != 0) {
        if (errno != ENOENT) return errno;
        DIR* directory = opendir(".");
        if (!directory) return ENOENT;
        bool any = false;
        while (const dirent* e = readdir(directory)) {
            if (std::strlen(e->d_name) >= sizeof found || strcasecmp(e->d_name, name) != 0) continue;
            if (!any || std::strcmp(e->d_name, found) < 0) std::strcpy(found, e->d_name);
            any = true;
        }
        closedir(directory);
        if (!any) return ENOENT;
        name = found;
        if (stat(name, &st) != 0) return errno;
    }
    if (!S_ISREG(st.st_mode)) return -1;
    return access(name, R_OK) == 0 ? 0 : errno;
}

// A dry run: the command line as a shell would be given it, and whether the
// copy would work: each day file that could not be copied is named on
// standard error, and the child's return code is 1 when it is the one the
// command copies (the command's first name after its word).
std::uint16_t ShowCommand(char* const* argv) {
    char line[PATH_MAX + 2 + 128];
    std::size_t at = 0;
    for (int i = 0; argv[i]; ++i) {
        std::size_t length = std::strlen(argv[i]);
        if (i > 0) line[at++] = ' ';
        std::memcpy(line + at, argv[i], length);
        at += length;
    }
    char source[128] = {};
    if (argv[1] && argv[2]) std::sscanf(argv[2], "%*s %127s", source);
    static constexpr const char* DayFiles[] = {"sun.bat", "mon.bat", "tue.bat", "wed.bat", "thu.bat", "fri.bat", "sat.bat"};
    std::uint8_t code = 0;
    hosted::ShowDryRun(line, at, 0);
    for (const char* day : DayFiles) {
        int problem = DayFileProblem(day);
        if (problem == 0) continue;
        const char* reason = problem < 0 ? "Not a regular file" : std::strerror(problem);
        char message[160];
        int n = std::snprintf(message, sizeof message, "kav: cannot copy %s: %s\n", day, reason);
        if (n > 0) posix::WriteAll(2, message, static_cast<std::size_t>(n) < sizeof message ? static_cast<std::size_t>(n) : sizeof message - 1);
        if (strcasecmp(day, source) == 0) code = 1;
    }
    hosted::SetChildEnd({code});
    return 0;
}

}  // namespace

namespace posix {

void NoteProgramName(const char* name) { programName = name; }

}  // namespace posix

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
        posix::SetExtendedError(ErrorFileNotFound);
        return ErrorFileNotFound;
    }
    if (copied.result == hosted::ProgramPath::TooLong) return CannotRun(copied.text, copied.length, ENAMETOOLONG);
    if (IsDefault(path)) InterpreterBesideProgram(path);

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
    if (hosted::DryRun()) return ShowCommand(argv);
    posix::FlushOutput();  // the interpreter's output comes after the program's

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

    // An ending signal from the start of the child on is the child's too
    // (the signal path passes it on): the program ends by it only once the
    // interpreter has ended, never while it still copies.
    sigset_t saved;
    posix::BlockEndingSignals(&saved);
    int error = 0;
    pid_t child = posix::Spawn(path, argv, error);
    if (child > 0) posix::NoteChild(child);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    if (child > 0) {
        // Seen ended but not yet reaped, so that no signal is passed to
        // another process that has taken its id.
        siginfo_t info;
        while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        posix::NoteChild(-1);
        int status;
        pid_t waited;
        while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        hosted::SetChildEnd(waited == child ? EndOf(status) : dos::ChildEnd{255});
    }
    sigaction(SIGCHLD, &savedChild, nullptr);
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
    if (int signal = posix::TakePassedSignal()) posix::EndBy(signal);
    if (child > 0) return 0;
    return CannotRun(path, std::strlen(path), error);
}

}  // namespace dos
