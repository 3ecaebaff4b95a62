/*
 * Copies text byte by byte into a bounded buffer, widening control bytes to four characters;
 * output stops at the first item that does not fit and gets no closing zero.
 */
#include "platform/hosted/harmless.h"

#include <cstdint>

namespace hosted {

std::size_t Harmless(const char* text, std::size_t length, char* out, std::size_t room) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t at = 0;
    for (std::size_t i = 0; i < length; ++i) {
        auto b = static_cast<std::uint8_t>(text[i]);
        // U+0080-U+009F in UTF-8: C2 80 to C2 9F.
        bool encodedC1 = b == 0xC2 && i + 1 < length && (static_cast<std::uint8_t>(text[i + 1]) & 0xE0) == 0x80;
        // C2 85 becomes \xC2\x85: encodedC1 catches the first byte, the raw range the second.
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

}  // namespace hosted
