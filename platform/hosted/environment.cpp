// The environment block of a hosted program, built on first use from the
// process environment: every entry, however many and wherever it stands.
#include <cstdlib>
#include <cstring>

#include "platform/hosted/hosted.h"

namespace {

// Read when the environment cannot be copied: an empty block.
const std::uint8_t emptyEnvironment[1] = {0};
hosted::Block block;

// NAME=value entries in the process environment's order, each ended by a
// zero, closed by an empty entry. Nothing is left out for its size or
// position: a COMSPEC or NO87 after any amount of environment is found.
void Build() {
    char** entries = hosted::ProcessEnvironment();
    std::size_t size = 1;
    for (char** e = entries; e && *e; ++e)
        if (**e) size += std::strlen(*e) + 1;
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(size));
    if (!bytes) {
        block = {emptyEnvironment, sizeof emptyEnvironment};
        return;
    }
    std::size_t used = 0;
    for (char** e = entries; e && *e; ++e) {
        if (!**e) continue;  // an empty entry would end the block early
        std::size_t length = std::strlen(*e) + 1;
        std::memcpy(bytes + used, *e, length);
        used += length;
    }
    bytes[used] = 0;
    block = {bytes, size};
}

}  // namespace

namespace hosted {

Block EnvironmentBlock() {
    if (!block.bytes) Build();
    return block;
}

}  // namespace hosted
