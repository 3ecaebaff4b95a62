// The screen inside a terminal's or a console's window: its size as the
// BIOS reports it, its rows in a bigger window, a service's cells cut to it.
#include "platform/hosted/display.h"

namespace hosted {

namespace {

unsigned Within(int n, unsigned most) {
    return n < 2 ? 2u : static_cast<unsigned>(n) > most ? most : static_cast<unsigned>(n);
}

}  // namespace

Size Reported(int rows, int columns) { return {Within(rows, MaxRows), Within(columns, MaxColumns)}; }

unsigned ScreenTop(unsigned rows, int cursorRow) {
    if (rows <= MaxRows || cursorRow < static_cast<int>(rows - MaxRows)) return 0;
    return rows - MaxRows;
}

bool ClipWindow(Size screen, std::uint8_t top, std::uint8_t left, std::uint8_t& bottom, std::uint8_t& right) {
    if (bottom < top || right < left) return false;
    if (bottom >= screen.rows) bottom = static_cast<std::uint8_t>(screen.rows - 1);
    if (right >= screen.columns) right = static_cast<std::uint8_t>(screen.columns - 1);
    return top <= bottom;
}

bool ClipCells(Size screen, std::uint8_t row, std::uint8_t column, std::uint16_t& count) {
    if (row >= screen.rows || column >= screen.columns) return false;
    unsigned room = screen.columns - column;
    if (count > room) count = static_cast<std::uint16_t>(room);
    return true;
}

}  // namespace hosted
