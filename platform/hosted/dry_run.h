// The hosted programs' dry run (-n, --dry-run).
#pragma once
#include <cstddef>
#include <cstdint>

namespace hosted {

// A dry run: load-and-execute shows the command line it would run on
// standard output, its own line, and runs nothing; the child's return code
// is `returnCode` (the platform's finding of whether the copy would work).
void SetDryRun();
bool DryRun();
std::uint16_t ShowDryRun(const char* commandLine, std::size_t length, std::uint8_t returnCode = 0);

}  // namespace hosted
