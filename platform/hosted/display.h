// The display as every hosted build keeps it: the BIOS data area's notional
// video state, the screen's place in a window bigger than a BIOS can report,
// the clipping of a service's cells to the screen and the glyph a byte shows.
// How cells reach the terminal or the console is each platform's own.
#pragma once
#include <cstdint>

#include "platform/services.h"

namespace hosted {

// What the BIOS data area would hold: a colour text mode, an underline
// cursor, the cursor word (row high, column low) and the equipment word.
struct Video {
    std::uint8_t mode = 3;
    std::uint16_t shape = 0x0607;
    std::uint16_t cursorWord;
    std::uint16_t equipment = 0x0020 | bios::EquipmentCoprocessor;  // colour 80 columns
};
extern Video video;

// The cursor where the cursor word says, with the shape last set.
bios::CursorState NotedCursor();

// The last row's number and the column count fit a byte.
constexpr unsigned MaxRows = 255;
constexpr unsigned MaxColumns = 255;

struct Size {
    unsigned rows, columns;
};

// A window's size as the BIOS reports it: 2 to 255 rows and columns.
Size Reported(int rows, int columns);

// The window row of the screen's row 0 in a window of `rows` rows with the
// cursor on window row `cursorRow`: in a window taller than a BIOS can
// report, the bottom rows when the cursor is among them, so that the bottom
// row is the window's own; else the top ones.
unsigned ScreenTop(unsigned rows, int cursorRow);


// A window of a scroll cut to `screen`: false when nothing of it is left.
bool ClipWindow(Size screen, std::uint8_t top, std::uint8_t left, std::uint8_t& bottom, std::uint8_t& right);
// A row's cells cut to `screen`: false when the first one is off it.
bool ClipCells(Size screen, std::uint8_t row, std::uint8_t column, std::uint16_t& count);

// The code point of the code page 437 glyph that a PC's text screen shows
// for `byte`, the controls too (0 as a blank).
std::uint16_t Glyph(std::uint8_t byte);

}  // namespace hosted
