// The command line of the hosted programs (POSIX and Windows): the program
// takes no arguments, so each one is an option, and one that is not known is
// an error that does nothing, never a run of the job. (DOS keeps its own
// rule: anything but /? is ignored.)
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/hosted/harmless.h"

namespace hosted {

enum class Request {
    Job,      // no arguments: the day's job
    DryRun,   // -n, --dry-run: the day line and the command it would run, nothing run
    Help,     // --help, -h (and /? where `slashHelp`)
    Version,  // --version
    Unknown,  // anything else: usage on standard error, return code 2
};
struct Options {
    Request request;
    const char* unknown;  // the first argument not known, for Unknown
};
// The first of --help (-h), --version and an unknown argument wins; -n and
// --dry-run may come more than once.
Options ReadOptions(int argc, char** argv, bool slashHelp);
constexpr int UsageReturnCode = 2;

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

}  // namespace hosted
