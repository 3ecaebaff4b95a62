// 40h, write to a handle. On a terminal each byte is shown as a PC's text
// screen shows it (CR and LF move the cursor, every other byte is a
// character cell); anything else gets the bytes unchanged, a line at a time:
// what goes to standard output is gathered until its line feed (or until
// anything else is done) and written with one write(2), so that the lines
// of runs appending to one log at once never mix.
#include <csignal>

#include <unistd.h>

#include "platform/posix/display.h"
#include "platform/posix/posix.h"

namespace {

char line[512];
volatile sig_atomic_t lineLength = 0;  // read by the signal path

// Bytes for a terminal, as its character cells.
void WriteCells(std::uint16_t handle, const std::uint8_t* bytes, std::uint16_t count) {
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

}  // namespace

namespace posix {

void FlushOutput() {
    std::size_t length = static_cast<std::size_t>(lineLength);
    if (length == 0) return;
    WriteAll(1, line, length);
    lineLength = 0;
}

}  // namespace posix

namespace dos {

void WriteHandle(std::uint16_t handle, const std::uint8_t* bytes, std::uint16_t count) {
    if (handle != 1 || isatty(handle) == 1) {
        posix::FlushOutput();
        if (isatty(handle) == 1) WriteCells(handle, bytes, count);
        else posix::WriteAll(handle, bytes, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (static_cast<std::size_t>(lineLength) == sizeof line) posix::FlushOutput();
        line[lineLength] = static_cast<char>(bytes[i]);
        lineLength = lineLength + 1;
        if (bytes[i] == '\n') posix::FlushOutput();
    }
}

}  // namespace dos
