// kavsh: the command interpreter of kav's POSIX host build (kav runs it as COMSPEC).
//
// Usage: kavsh /C command line
//        kavsh --help | --version
//
//   The arguments after "/C" (or "/c", also written together with the line, "/Ccopy a b") are joined
//   with blanks, split into words at blanks and tabs, and the one command is carried out. Nothing else
//   is interpreted: no globbing, redirection, variables or quoting, and no other program is started.
//   No arguments, or a blank line, does nothing and ends with 0. Arguments without a leading "/C" are
//   a usage error (exit 1, the usage on standard error). "--help" and "--version" as the only
//   argument print the usage or the version on standard output and end with 0, as GNU programs do.
//
//   copy SOURCE TARGET   (the command word in any case): see copy.cpp and kavsh(1).
//   Any other command: "Bad command or file name".
//
// Output: every message, success or failure, is one line on standard output, as COMMAND.COM writes
// them; lines end with "\n". Exit code: 0 when the command succeeded, 1 when it failed, whether or
// not the message could be written (a closed pipe, a full disk, the file size limit).
//   "        1 file(s) copied."          success
//   "File not found - SOURCE"            no such source (SOURCE as written)
//   "Access denied - TARGET"             read-only target
//   "Cannot read SOURCE: REASON"         any other source failure (REASON from strerror, or "Not a
//                                        regular file" for a FIFO, device or socket)
//   "Cannot write TARGET: REASON"        any other target failure, such as a full disk
//   "File cannot be copied onto itself - SOURCE"
//   "Required parameter missing"         fewer than two names
//   "Too many parameters - WORD"         more than two names (WORD is the first one too many)
#include "platform/posix/write_all.h"
#include "shell/kavsh.h"

namespace {

int RunLine(std::string_view line) {
    std::vector<std::string> words = kavsh::SplitWords(line);
    if (words.empty()) return 0;
    if (!kavsh::EqualFolded(words[0], "copy")) {
        kavsh::Say("Bad command or file name");
        return 1;
    }
    if (words.size() < 3) {
        kavsh::Say("Required parameter missing");
        return 1;
    }
    if (words.size() > 3) {
        kavsh::Say("Too many parameters - " + words[3]);
        return 1;
    }
    return kavsh::Copy(words[1], words[2]);
}

}  // namespace

constexpr char Usage[] =
    "Usage: kavsh /C command line\n"
    "       kavsh --help | --version\n"
    "\n"
    "Carries out one command, copy SOURCE TARGET, as DOS's COMMAND.COM does for\n"
    "kav: SOURCE's bytes replace TARGET atomically. Every message is one line on\n"
    "standard output. Exit status: 0 when the command succeeded, 1 when it failed.\n";
constexpr char Version[] = "kavsh " KAV_VERSION "\n";

int main(int argc, char** argv) {
    if (argc < 2) return 0;
    std::string_view first = argv[1];
    if (argc == 2 && (first == "--help" || first == "--version")) {
        std::string_view text = first == "--help" ? std::string_view(Usage) : std::string_view(Version);
        return posix::WriteAll(1, text.data(), text.size()) ? 0 : 1;
    }
    kavsh::InstallSignalHandlers();
    std::string line;
    if (!kavsh::CommandLine(argc, argv, line)) {
        posix::WriteAll(2, Usage, sizeof Usage - 1);
        return 1;
    }
    return RunLine(line);
}
