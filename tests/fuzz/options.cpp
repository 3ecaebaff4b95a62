// The hosted programs' command line on any arguments: the request read from
// them, against its rule written out again; the refusal of an unknown one,
// whose shown argument must hold no byte that acts on a terminal, whole
// escapes only, as much as fits; and the dry run's shown command line, all
// of it, in pieces a write can take, then the line's end.
//
// The input: one byte of choices, then the arguments, each ended by a zero.
// A seam of its own stands for the platform: the writes are kept here.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hosted/hosted.h"
#include "platform/hosted/dry_run.h"
#include "platform/hosted/harmless.h"
#include "platform/hosted/options.h"
#include "tests/fuzz/fuzz.h"

namespace {

std::string written;
std::vector<std::size_t> writes;
dos::ChildEnd childEnd{0xEE};

bool Control(std::uint8_t b, int next) {
    return b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0) || (b == 0xC2 && next >= 0x80 && next < 0xA0);
}

// The argument as shown, unit by unit: each byte as itself or as \xHH.
std::vector<std::string> Units(const std::string& text) {
    std::vector<std::string> units;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<std::uint8_t>(text[i]);
        int next = i + 1 < text.size() ? static_cast<std::uint8_t>(text[i + 1]) : -1;
        if (!Control(b, next)) {
            units.emplace_back(1, text[i]);
        } else {
            char e[5];
            std::snprintf(e, sizeof e, "\\x%02X", b);
            units.emplace_back(e);
        }
    }
    return units;
}

// What may be shown in `room` bytes: the units that fit, from the start.
std::string Shown(const std::string& text, std::size_t room) {
    std::string s;
    for (const std::string& u : Units(text)) {
        if (s.size() + u.size() > room) break;
        s += u;
    }
    return s;
}

void ExpectHarmless(const std::string& shown) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
        auto b = static_cast<std::uint8_t>(shown[i]);
        FUZZ_EXPECT(!(b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0)),
                    "a shown argument holds the control byte " + fuzz::Hex(b) + ": " + fuzz::Quoted(shown));
    }
}

}  // namespace

namespace dos {
void WriteHandle(std::uint16_t handle, const std::uint8_t* bytes, std::uint16_t count) {
    FUZZ_EXPECT(handle == 1, "a dry run writes on handle " + std::to_string(handle));
    written.append(reinterpret_cast<const char*>(bytes), count);
    writes.push_back(count);
}
}  // namespace dos

namespace hosted {
void SetChildEnd(dos::ChildEnd end) { childEnd = end; }
}  // namespace hosted

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    bool slashHelp = data[0] & 1;
    std::vector<std::string> arguments;
    std::vector<char*> argv = fuzz::CommandLine(data + 1, size - 1, "kav", arguments);

    // The rule: the first of --help or -h (and /? where asked), --version or an
    // unknown argument decides; else any -n or --dry-run makes a dry run.
    hosted::Request want = hosted::Request::Job;
    const char* wantUnknown = nullptr;
    for (std::string& a : arguments) {
        if (a == "--help" || a == "-h" || (slashHelp && a == "/?")) { want = hosted::Request::Help; break; }
        if (a == "--version") { want = hosted::Request::Version; break; }
        if (a == "-n" || a == "--dry-run") { want = hosted::Request::DryRun; continue; }
        want = hosted::Request::Unknown;
        wantUnknown = a.data();
        break;
    }
    hosted::Options got = hosted::ReadOptions(static_cast<int>(argv.size() - 1), argv.data(), slashHelp);
    FUZZ_EXPECT(got.request == want && got.unknown == wantUnknown,
                "ReadOptions gives request " + std::to_string(static_cast<int>(got.request)) + ", the rule " +
                    std::to_string(static_cast<int>(want)) + ", for " + fuzz::Quoted(data, size));

    // The refusal: the whole message, the argument shown in at most 256 bytes.
    const std::string& argument = wantUnknown ? std::string(wantUnknown) : (arguments.empty() ? std::string() : arguments[0]);
    std::string message;
    const char* lineEnd = data[0] & 2 ? "\r\n" : "\n";
    static const char usage[] = "Usage: kav\n";
    hosted::RefuseUnknown([&](const char* bytes, std::size_t count) { message.append(bytes, count); }, argument.c_str(),
                          lineEnd, usage, sizeof usage - 1);
    std::string shown = Shown(argument.substr(0, argument.find('\0')), 256);
    ExpectHarmless(shown);
    std::string wantMessage = "kav: unknown option '" + shown + "'" + lineEnd + usage;
    FUZZ_EXPECT(message == wantMessage, "the refusal " + fuzz::Quoted(message) + ", the rule " + fuzz::Quoted(wantMessage));

    // Harmless itself in any room.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t room = data[0] >> 2;
    std::vector<char> out(room + 1, '#');
    std::size_t length = hosted::Harmless(text.data(), text.size(), out.data(), room);
    FUZZ_EXPECT(length <= room && out[room] == '#', "Harmless wrote past its room of " + std::to_string(room));
    std::string harmless(out.data(), length);
    FUZZ_EXPECT(harmless == Shown(text, room), "Harmless gives " + fuzz::Quoted(harmless) + " in " +
                                                   std::to_string(room) + " bytes, the rule " +
                                                   fuzz::Quoted(Shown(text, room)));
    ExpectHarmless(harmless);

    // The dry run's command line, made longer than one write can take when asked.
    std::string line = text;
    if (data[0] & 4) {
        std::string tile = text.empty() ? std::string("x") : text;
        while (line.size() <= 0xFFFF) line += tile;
    }
    written.clear();
    writes.clear();
    childEnd = {0xEE};
    FUZZ_EXPECT(hosted::ShowDryRun(line.data(), line.size()) == 0, "a dry run does not give 0");
    FUZZ_EXPECT(written == line + "\r\n", "the dry run shows " + std::to_string(written.size()) + " bytes for a line of " +
                                              std::to_string(line.size()));
    FUZZ_EXPECT(childEnd.returnCode == 0, "a dry run's child end is not 0");
    return 0;
}
