// The command line of the hosted programs (POSIX and Windows): the program
// takes no arguments, so each one is an option, and one that is not known is
// an error that does nothing, never a run of the job. (DOS keeps its own
// rule: anything but /? is ignored.)
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hosted {

enum class Request {
    Job,      // no arguments: the day's job
    DryRun,   // -n, --dry-run: the day line and the command it would run, nothing run
    Help,     // --help (and /? where `slashHelp`)
    Version,  // --version
    Unknown,  // anything else: usage on standard error, return code 2
};
struct Options {
    Request request;
    const char* unknown;  // the first argument not known, for Unknown
};
// The first of --help, --version and an unknown argument wins; -n and
// --dry-run may come more than once.
Options ReadOptions(int argc, char** argv, bool slashHelp);
constexpr int UsageReturnCode = 2;

// The bytes of `text` as they may be shown on a terminal or in a log: each
// control byte (below 20h, 7Fh, and the C1 range 80h-9Fh, raw or UTF-8
// encoded) written as \xHH, so that no byte of it acts on a terminal that
// shows it. Gives the length written to `out` (at most `room`, never a cut
// escape).
std::size_t Harmless(const char* text, std::size_t length, char* out, std::size_t room);

// An unknown argument refused on standard error, each build with its own
// `write(bytes, count)`, line end and usage text: "kav: unknown option
// 'ARGUMENT'", the argument shown harmlessly, then the usage.
template <class Write>
void RefuseUnknown(Write write, const char* argument, const char* lineEnd, const char* usage, std::size_t usageLength) {
    static constexpr char lead[] = "kav: unknown option '";
    char shown[256];
    write(lead, sizeof lead - 1);
    write(shown, Harmless(argument, std::strlen(argument), shown, sizeof shown));
    write("'", 1);
    write(lineEnd, std::strlen(lineEnd));
    write(usage, usageLength);
}

// A dry run: load-and-execute shows the command line it would run on
// standard output, its own line, and runs nothing (the child's return code
// is 0).
void SetDryRun();
bool DryRun();
std::uint16_t ShowDryRun(const char* commandLine, std::size_t length);

}  // namespace hosted
