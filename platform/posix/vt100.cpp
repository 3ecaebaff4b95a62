// The VT100/ANSI sequences of one service call, gathered and written with
// one write(2).
#include "platform/posix/display.h"
#include "platform/posix/sequences.h"

namespace display {

void Out::Put(const char* text) {
    while (*text && length < sizeof bytes) bytes[length++] = *text++;
}

void Out::Byte(char c) {
    if (length < sizeof bytes) bytes[length++] = c;
}

void Out::Cell(std::uint8_t c) {
    char glyph[3];
    std::size_t n = CellBytes(c, glyph);
    if (length + n > sizeof bytes) Send();
    for (std::size_t i = 0; i < n; ++i) bytes[length++] = glyph[i];
}

void Out::Number(unsigned n) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    while (count) Byte(digits[--count]);
}

void Out::MoveTo(unsigned row, unsigned column) {
    Put(sequences::Introducer);
    Number(row + 1);
    Byte(';');
    Number(column + 1);
    Byte('H');
}

// 7 is the terminal's default colours; the others are approximated by the
// eight ANSI colours, bright and blink.
void Out::Attribute(std::uint8_t attribute) {
    Put(sequences::Introducer);
    Byte('0');
    if (attribute != 7) {
        static constexpr char ansi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};  // from CGA order
        if (attribute & 0x08) Put(";1");
        if (attribute & 0x80) Put(";5");
        Put(";3");
        Byte(ansi[attribute & 7]);
        Put(";4");
        Byte(ansi[attribute >> 4 & 7]);
    }
    Byte('m');
}

void Out::Send() {
    WriteWhole(1, bytes, length);
    length = 0;
}

}  // namespace display
