// Character cells: every byte drawn as a PC's text screen shows it, never a
// control of the terminal.
#include <cstdlib>
#include <initializer_list>

#include <strings.h>

#include "platform/posix/display.h"
#include "platform/hosted/display.h"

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
