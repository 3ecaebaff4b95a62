// The environment block of a hosted program, built from the process
// environment on first use, and the notional segments DOS would report.
#include <cstring>

#include "platform/hosted/hosted.h"

namespace hosted {
char** ProcessEnvironment();  // the platform's: environ on POSIX, _environ on Windows
}

namespace {

constexpr std::size_t BlockSize = 32768;
std::uint8_t block[BlockSize];
bool built;

// NAME=value entries, each ended by a zero, closed by an empty entry; an
// entry that would not fit whole with the closing zero ends the block.
void Build() {
    built = true;
    std::size_t used = 0;
    for (char** e = hosted::ProcessEnvironment(); e && *e; ++e) {
        std::size_t length = std::strlen(*e) + 1;
        if (length == 1) continue;  // an empty entry would end the block early
        if (used + length + 1 > sizeof block) break;
        std::memcpy(block + used, *e, length);
        used += length;
    }
    block[used] = 0;
}

}  // namespace

namespace hosted {

Block EnvironmentBlock() {
    if (!built) Build();
    return {block, sizeof block};
}

}  // namespace hosted

namespace dos {

std::uint16_t ProgramSegment() { return hosted::PrefixSegment; }
std::uint16_t EnvironmentSegment() { return hosted::EnvironmentSegment; }

std::uint8_t EnvironmentByte(std::uint16_t offset) {
    hosted::Block b = hosted::EnvironmentBlock();
    return offset < b.size ? b.bytes[offset] : 0;
}

}  // namespace dos
