// FILLSCR ROW COLUMN [MODE]: every cell of the active page filled with a
// pattern that shows which row it is (row r holds the letter 'A' + r % 26
// in attribute 1Eh), and the cursor put at ROW, COLUMN (from 0). The screen
// is then in a known state for the program run after it. MODE (hexadecimal)
// is a text mode set first.
#include "tests/dos/helper.h"

using namespace helper;

void entry::StartUp() {
    Arguments args = ReadArguments();
    if (args.count != 2 && args.count != 3) Exit(1);
    if (args.count == 3) bios::SetVideoMode(static_cast<std::uint8_t>(ParseHex(args.word[2])));
    bios::VideoMode mode = bios::GetVideoMode();
    std::uint8_t lastRow = bios::GetLastRow();
    std::uint8_t rows = lastRow ? static_cast<std::uint8_t>(lastRow + 1) : 25;
    std::uint8_t line[255];
    for (std::uint8_t row = 0; row < rows; ++row) {
        for (std::uint8_t col = 0; col < mode.columns; ++col) line[col] = static_cast<std::uint8_t>('A' + row % 26);
        bios::WriteCells(row, 0, line, mode.columns, 0x1E);
    }
    std::uint8_t row = static_cast<std::uint8_t>(ParseNumber(args.word[0]));
    std::uint8_t col = static_cast<std::uint8_t>(ParseNumber(args.word[1]));
    bios::SetCursorPosition(mode.page, row, col);
    Exit(0);
}
