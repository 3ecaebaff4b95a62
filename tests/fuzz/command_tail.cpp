// The command tail built from any command text, long ones included, through
// the simulated PC: a text of more than 124 characters raises error 5 and
// builds nothing; any other gives "/C " and the text, its count and the
// carriage return, and the child's two file control blocks parsed from it
// as DOS's function 29h parses them (the rule written out again here).
//
// The input: one byte of choices; with its low bit set, two bytes of a
// length (up to 65,535) that the rest is repeated to fill; else the rest is
// the text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/sim.h"
#include "runtime/command.h"
#include "runtime/console.h"
#include "runtime/machine_state.h"
#include "runtime/program.h"
#include "runtime/startup.h"
#include "runtime/testing.h"
#include "runtime/text.h"
#include "tests/fuzz/fuzz.h"

namespace {

bool Separator(std::uint8_t c) { return std::strchr(":.;,=+", c) && c != 0; }
bool Blank(std::uint8_t c) { return c == ' ' || c == '\t'; }
bool EndsName(std::uint8_t c) { return c <= ' ' || c == 0x7F || Separator(c) || (std::strchr("/\\\"[]<>|", c) && c != 0); }
std::uint8_t Upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c; }

// Function 29h: blanks skipped (separators too with `skip`), a drive "X:",
// then a name of up to 8 and an extension of up to 3 characters, upper-case,
// blank-padded, "*" filling the rest of its field with "?"; characters past
// a field's width passed over.
std::size_t Parse(const std::vector<std::uint8_t>& t, std::size_t at, std::uint8_t* fcb, bool skip) {
    while (Blank(t[at]) || (skip && Separator(t[at]))) ++at;
    fcb[0] = 0;
    std::memset(fcb + 1, ' ', 11);
    if (Upper(t[at]) >= 'A' && Upper(t[at]) <= 'Z' && t[at + 1] == ':') {
        fcb[0] = static_cast<std::uint8_t>(Upper(t[at]) - 'A' + 1);
        at += 2;
    }
    auto field = [&](std::uint8_t* f, int width) {
        int i = 0;
        for (; !EndsName(t[at]); ++at) {
            if (t[at] == '*') {
                while (i < width) f[i++] = '?';
            } else if (i < width) {
                f[i++] = Upper(t[at]);
            }
        }
    };
    field(fcb + 1, 8);
    if (t[at] == '.') {
        ++at;
        field(fcb + 9, 3);
    }
    return at;
}

alignas(8) std::uint8_t textSpace[4096];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::vector<std::uint8_t> command;
    if (data[0] & 1) {
        if (size < 3) return 0;
        std::size_t length = data[1] | std::size_t{data[2]} << 8;
        std::vector<std::uint8_t> tile(data + 3, data + size);
        if (tile.empty()) tile.push_back('x');
        while (command.size() < length) command.insert(command.end(), tile.begin(), tile.end());
        command.resize(length);
    } else {
        command.assign(data + 1, data + size);
        if (command.size() > 0xFFFF) return 0;
    }
    sim::Reset();
    sim::FillVectors();
    ResetStartUpState();
    ClearProgramVariables();
    InitConsole();
    SetRedirectFlags();
    InitTextSpace(textSpace, textSpace + sizeof textSpace);
    std::memset(CommandTail, 0xA5, sizeof CommandTail);
    Text text{static_cast<std::uint16_t>(command.size()), command.data()};
    std::string what = "a command of " + std::to_string(command.size()) + " characters " +
                       fuzz::Quoted(command.data(), command.size(), 60);
    int ended = 0;
    try {
        BuildCommandTail(command.empty() ? &EmptyText : &text);
    } catch (const sim::Terminated& t) {
        ended = t.code;
    }
    if (command.size() > LongestCommand) {
        FUZZ_EXPECT(ended == 5, what + " ends with " + std::to_string(ended) + ", not error 5");
        return 0;
    }
    FUZZ_EXPECT(ended == 0, what + " ends the program with " + std::to_string(ended));
    std::vector<std::uint8_t> tail;
    if (command.empty()) {
        tail = {0, 13};
    } else {
        tail = {static_cast<std::uint8_t>(3 + command.size()), '/', 'C', ' '};
        tail.insert(tail.end(), command.begin(), command.end());
        tail.push_back(13);
    }
    FUZZ_EXPECT(std::memcmp(CommandTail, tail.data(), tail.size()) == 0, what + ": the tail differs");
    for (std::size_t i = tail.size(); i < sizeof CommandTail; ++i)
        FUZZ_EXPECT(CommandTail[i] == 0xA5, what + ": a byte past the tail's carriage return was written");
    std::uint8_t first[16], second[16];
    std::size_t at = Parse(tail, command.empty() ? 1 : 4, first, true);
    at = Parse(tail, at, first, false);
    Parse(tail, at, second, false);
    FUZZ_EXPECT(std::memcmp(FirstFcb, first, 12) == 0, what + ": the first control block differs");
    FUZZ_EXPECT(std::memcmp(SecondFcb, second, 12) == 0, what + ": the second control block differs");
    return 0;
}
