// Character cells: every byte drawn as a PC's text screen shows it, never a
// control of the terminal; and bytes for a handle, shown so on a terminal.
#include <cstdlib>
#include <initializer_list>

#include <strings.h>
#include <unistd.h>

#include "platform/posix/display.h"
#include "platform/posix/posix.h"

namespace display {

namespace {

// The terminal's locale, as LC_ALL, LC_CTYPE and LANG name it (the first
// one set), read once.
bool Utf8Terminal() {
    static int utf8 = -1;
    if (utf8 < 0) {
        const char* locale = nullptr;
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            locale = std::getenv(name);
            if (locale && *locale) break;
            locale = nullptr;
        }
        utf8 = 0;
        for (const char* p = locale; p && *p && !utf8; ++p)
            utf8 = strncasecmp(p, "UTF-8", 5) == 0 || strncasecmp(p, "UTF8", 4) == 0;
    }
    return utf8 == 1;
}

}  // namespace

std::size_t CellBytes(std::uint8_t c, char* out) {
    if (c >= 0x20 && c < 0x7F) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (!Utf8Terminal()) {
        out[0] = '?';
        return 1;
    }
    unsigned u = hosted::Glyph(c);
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | u >> 6);
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | u >> 12);
    out[1] = static_cast<char>(0x80 | (u >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
}

}  // namespace display

namespace dos {

// 40h: on a terminal each byte is shown as a PC's text screen shows it (CR
// and LF move the cursor, every other byte is a character cell); anything
// else gets the bytes unchanged.
void WriteHandle(std::uint16_t handle, const std::uint8_t* bytes, std::uint16_t count) {
    if (isatty(handle) != 1) {
        posix::WriteAll(handle, bytes, count);
        return;
    }
    char out[512];
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (length > sizeof out - 3) {
            display::WriteWhole(handle, out, length);
            length = 0;
        }
        std::uint8_t c = bytes[i];
        if (c == '\r' || c == '\n') out[length++] = static_cast<char>(c);
        else length += display::CellBytes(c, out + length);
    }
    display::WriteWhole(handle, out, length);
}

}  // namespace dos
