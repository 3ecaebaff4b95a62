#include "platform/hosted/options.h"

#include <cstring>

#include "platform/hosted/hosted.h"

namespace {

bool dryRun;

bool Is(const char* argument, const char* option) { return std::strcmp(argument, option) == 0; }

}  // namespace

namespace hosted {

Options ReadOptions(int argc, char** argv, bool slashHelp) {
    Options options{Request::Job, nullptr};
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (Is(a, "--help") || (slashHelp && Is(a, "/?"))) return {Request::Help, nullptr};
        if (Is(a, "--version")) return {Request::Version, nullptr};
        if (Is(a, "-n") || Is(a, "--dry-run")) options.request = Request::DryRun;
        else return {Request::Unknown, a};
    }
    return options;
}

std::size_t Harmless(const char* text, std::size_t length, char* out, std::size_t room) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t at = 0;
    for (std::size_t i = 0; i < length; ++i) {
        auto b = static_cast<std::uint8_t>(text[i]);
        // U+0080-U+009F in UTF-8: C2 80 to C2 9F.
        bool encodedC1 = b == 0xC2 && i + 1 < length && (static_cast<std::uint8_t>(text[i + 1]) & 0xE0) == 0x80;
        bool control = b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0) || encodedC1;
        if (!control) {
            if (at + 1 > room) break;
            out[at++] = static_cast<char>(b);
            continue;
        }
        if (at + 4 > room) break;
        out[at++] = '\\';
        out[at++] = 'x';
        out[at++] = hex[b >> 4];
        out[at++] = hex[b & 15];
    }
    return at;
}

void SetDryRun() { dryRun = true; }
bool DryRun() { return dryRun; }

std::uint16_t ShowDryRun(const char* commandLine, std::size_t length) {
    while (length > 0) {
        std::size_t part = length > 0xFFFF ? 0xFFFF : length;
        dos::WriteHandle(1, reinterpret_cast<const std::uint8_t*>(commandLine), static_cast<std::uint16_t>(part));
        commandLine += part;
        length -= part;
    }
    static constexpr std::uint8_t lineEnd[] = {'\r', '\n'};
    dos::WriteHandle(1, lineEnd, sizeof lineEnd);
    SetChildEnd({0});
    return 0;
}

}  // namespace hosted
