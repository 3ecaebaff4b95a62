/*
 * Reduces the command line to one Request in a single left-to-right scan.
 */
#include "platform/hosted/options.h"

#include <cstring>

namespace {

bool Is(const char* argument, const char* option) { return std::strcmp(argument, option) == 0; }

}  // namespace

namespace hosted {

Options ReadOptions(int argc, char** argv, bool slashHelp) {
    Options options{Request::Job, nullptr};
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (Is(a, "--help") || Is(a, "-h") || (slashHelp && Is(a, "/?"))) return {Request::Help, nullptr};
        if (Is(a, "--version")) return {Request::Version, nullptr};
        // Only noted, so the scan goes on: `-n --help` still gives Help, and `-n x` gives Unknown
        // with `unknown` pointing into argv, not at a copy.
        if (Is(a, "-n") || Is(a, "--dry-run")) options.request = Request::DryRun;
        else return {Request::Unknown, a};
    }
    return options;
}

}  // namespace hosted
