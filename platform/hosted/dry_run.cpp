/*
 * Keeps one process-wide flag, and in place of a run writes the command line to handle 1 and
 * leaves the return code for GetChildReturnCode to collect.
 */
#include "platform/hosted/dry_run.h"

#include "platform/hosted/hosted.h"

namespace hosted {

namespace {

bool dryRun;

}  // namespace

void SetDryRun() { dryRun = true; }
bool DryRun() { return dryRun; }

std::uint16_t ShowDryRun(const char* commandLine, std::size_t length, std::uint8_t returnCode) {
    while (length > 0) {
        // WriteHandle takes a 16-bit count, so 70000 bytes go out as 65535 and then 4465.
        std::size_t part = length > 0xFFFF ? 0xFFFF : length;
        dos::WriteHandle(1, reinterpret_cast<const std::uint8_t*>(commandLine), static_cast<std::uint16_t>(part));
        commandLine += part;
        length -= part;
    }
    static constexpr std::uint8_t lineEnd[] = {'\r', '\n'};
    dos::WriteHandle(1, lineEnd, sizeof lineEnd);
    SetChildEnd({returnCode});
    return 0;
}

}  // namespace hosted
