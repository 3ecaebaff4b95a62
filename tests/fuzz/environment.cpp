// The environment lookup on malformed blocks, through the simulated PC: any
// bytes as the block, read as a host's block (zeros past its end) or as DOS
// reads its segment (the input repeated over 64 KB, offsets wrapping), so
// that blocks with no closing empty entry, entries cut off by the end and
// keys in every position come up. Against a reference walk of the entries
// inside the block's room, and the interpreter found from it.
//
// The input: one byte of choices (the reading, the key), then the block; a
// key of the input's own is its first bytes up to the first "=".
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hosted/hosted.h"
#include "platform/sim/sim.h"
#include "runtime/command.h"
#include "runtime/environment.h"
#include "tests/fuzz/fuzz.h"

namespace {

// The first entry, among those that end inside the room and come before an
// empty one, that starts with `key`: the offset of its value.
EnvironmentOffset Reference(const std::vector<std::uint8_t>& block, std::size_t room, const std::string& key) {
    std::size_t entry = 0;
    while (entry < room) {
        std::size_t zero = entry;
        while (zero < room && (zero < block.size() ? block[zero] : 0) != 0) ++zero;
        if (zero == room) return NoEnvironmentEntry;  // no zero inside the room: not an entry
        if (zero == entry) return NoEnvironmentEntry;  // the closing empty entry
        if (zero - entry >= key.size() && std::memcmp(block.data() + entry, key.data(), key.size()) == 0)
            return static_cast<EnvironmentOffset>(entry + key.size());
        entry = zero + 1;
    }
    return NoEnvironmentEntry;
}

std::string ValueAt(const std::vector<std::uint8_t>& block, EnvironmentOffset at) {
    std::string s;
    while (at < block.size() && block[at] != 0) s += static_cast<char>(block[at++]);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    bool segment = data[0] & 1;
    std::vector<std::uint8_t> block(data + 1, data + size);
    if (segment) {
        std::vector<std::uint8_t> tile = block.empty() ? std::vector<std::uint8_t>{'A'} : block;
        block.clear();
        while (block.size() < 0x10000) block.insert(block.end(), tile.begin(), tile.end());
        block.resize(0x10000);
    }
    std::string key;
    switch (data[0] >> 1 & 3) {
    case 0: key = "COMSPEC="; break;
    case 1: key = "NO87="; break;
    default: {
        for (std::size_t i = 1; i < size && data[i] != 0 && key.size() < 40; ++i) {
            key += static_cast<char>(data[i]);
            if (data[i] == '=') break;
        }
        if (key.empty()) key = "=";
    }
    }
    sim::Reset();
    sim::pc.environment = block;
    sim::pc.environmentSegment = segment;
    std::size_t room = segment ? 0x10000 : block.size();
    EnvironmentOffset want = Reference(block, room, key);
    EnvironmentOffset got = FindEnvironmentValue(key.data(), static_cast<std::uint16_t>(key.size()));
    std::string what = std::string(segment ? "a DOS segment" : "a host's block") + " from " + fuzz::Quoted(data + 1, size - 1) +
                       ", key " + fuzz::Quoted(key);
    FUZZ_EXPECT(got == want, what + ": found at " + fuzz::Hex(got) + ", the reference at " + fuzz::Hex(want));

    // The interpreter: COMSPEC's value where it is found, else the default.
    if (key == "COMSPEC=") {
        std::size_t pathRoom = 0;
        const std::uint8_t* path = hosted::Resolve(FindInterpreter(), pathRoom);
        FUZZ_EXPECT(path != nullptr, what + ": the interpreter's address names nothing");
        std::string found;
        for (std::size_t i = 0; i < pathRoom && path[i] != 0; ++i) found += static_cast<char>(path[i]);
        std::string wantPath = want == NoEnvironmentEntry ? "\\COMMAND.COM" : ValueAt(block, want);
        FUZZ_EXPECT(found == wantPath, what + ": the interpreter " + fuzz::Quoted(found) + ", the reference " +
                                           fuzz::Quoted(wantPath));
    }
    return 0;
}
