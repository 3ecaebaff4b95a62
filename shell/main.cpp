// kavsh: the command interpreter of kav's POSIX host build (kav runs it as COMSPEC).
//
// Usage: kavsh /C command line
//
//   The arguments after "/C" (or "/c", also written together with the line, "/Ccopy a b") are joined
//   with blanks, split into words at blanks and tabs, and the one command is carried out. Nothing else
//   is interpreted: no globbing, redirection, variables or quoting, and no other program is started.
//   No arguments, or a blank line, does nothing and ends with 0. Arguments without a leading "/C" are
//   a usage error (exit 1).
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
#include <cstring>

#include "platform/posix/write_all.h"
#include "shell/kavsh.h"

namespace kavsh {

void Say(const std::string& line) {
    std::string out = line + '\n';
    posix::WriteAll(1, out.data(), out.size());
}

std::string Reason(int error) { return std::strerror(error); }

}  // namespace kavsh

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

int main(int argc, char** argv) {
    if (argc < 2) return 0;
    kavsh::InstallSignalHandlers();
    std::string line;
    if (!kavsh::CommandLine(argc, argv, line)) {
        kavsh::Say("Usage: kavsh /C command line");
        return 1;
    }
    return RunLine(line);
}
