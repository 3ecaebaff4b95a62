// The file-name parse of a host: what DOS's function 29h does with a name,
// enough for the control blocks the command's run is given. The simulated
// PC uses it too.
#include <cstring>

#include "platform/services.h"

namespace {

bool Separator(std::uint8_t c) { return c == ':' || c == '.' || c == ';' || c == ',' || c == '=' || c == '+'; }
bool Blank(std::uint8_t c) { return c == ' ' || c == '\t'; }
bool Terminator(std::uint8_t c) {
    return c <= ' ' || Separator(c) || c == '/' || c == '\\' || c == '"' || c == '[' || c == ']' || c == '<' ||
           c == '>' || c == '|' || c == 0x7F;
}
std::uint8_t Upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; }

// Up to `width` characters of a name part into `field`; '*' fills the rest
// of the field with '?'. Characters past the width are passed over.
const std::uint8_t* ParsePart(const std::uint8_t* text, std::uint8_t* field, int width) {
    int i = 0;
    while (!Terminator(*text)) {
        if (*text == '*') {
            while (i < width) field[i++] = '?';
        } else if (i < width) {
            field[i++] = Upper(*text);
        }
        ++text;
    }
    return text;
}

}  // namespace

namespace dos {

// Leading blanks always skipped, separators too when asked; an optional
// drive letter; then up to 8 name and 3 extension characters, upper-cased,
// into bytes 1 to 11 of the FCB, padded with blanks.
const std::uint8_t* ParseFileName(const std::uint8_t* text, std::uint8_t* fcb, std::uint8_t options) {
    while (Blank(*text)) ++text;
    if (options & ParseSkipSeparators)
        while (Separator(*text) || Blank(*text)) ++text;
    fcb[0] = 0;
    std::memset(fcb + 1, ' ', 11);
    std::uint8_t letter = Upper(*text);
    if (letter >= 'A' && letter <= 'Z' && text[1] == ':') {
        fcb[0] = static_cast<std::uint8_t>(letter - 'A' + 1);
        text += 2;
    }
    text = ParsePart(text, fcb + 1, 8);
    if (*text == '.') text = ParsePart(text + 1, fcb + 9, 3);
    return text;
}

}  // namespace dos
