// SCRDUMP FILE [PAGE]: the text screen of the active page (or of PAGE) and
// its cursor, as text. Rows and columns count from 0, as the BIOS counts
// them.
//
//   mode MM columns CC rows RR page P
//   cursor ROW COLUMN shape SSSS
//   C 00 |<the row's characters>|      one per row; bytes outside 32-126 as '.'
//   A 00 07*80                         the row's attributes, in runs: HH*count
#include "tests/dos/helper.h"

using namespace helper;

void entry::StartUp() {
    Arguments args = ReadArguments();
    // Closed before the end: DOSBox-X can fail when a program ends with a file open.
    std::uint16_t handle = CreateOutput(args, "SCREEN.TXT");
    Output out(handle);
    bios::VideoMode mode = bios::GetVideoMode();
    if (args.count > 1) mode.page = static_cast<std::uint8_t>(ParseNumber(args.word[1]));
    std::uint8_t lastRow = bios::GetLastRow();
    std::uint8_t rows = lastRow ? static_cast<std::uint8_t>(lastRow + 1) : 25;
    bios::CursorState cursor = bios::GetCursor(mode.page);
    out.Text("mode ").Hex(mode.mode, 2).Text(" columns ").Decimal(mode.columns).Text(" rows ").Decimal(rows);
    out.Text(" page ").Decimal(mode.page).Line();
    out.Text("cursor ").Decimal(cursor.row).Char(' ').Decimal(cursor.column).Text(" shape ").Hex(cursor.shape, 4).Line();

    // Behind a monochrome CRT controller (3B4h) the cells are at B000h.
    std::uint16_t segment = FarWord(BiosData, BiosCrtcPort) == 0x3B4 ? 0xB000 : 0xB800;
    std::uint16_t base = static_cast<std::uint16_t>(mode.page * FarWord(BiosData, BiosPageSize));
    for (std::uint8_t row = 0; row < rows; ++row) {
        std::uint16_t at = static_cast<std::uint16_t>(base + row * mode.columns * 2);
        out.Text("C ").Decimal(row / 10).Decimal(row % 10).Text(" |");
        for (std::uint8_t col = 0; col < mode.columns; ++col) {
            std::uint8_t c = FarByte(segment, static_cast<std::uint16_t>(at + 2 * col));
            out.Char(c >= 32 && c <= 126 ? static_cast<char>(c) : '.');
        }
        out.Char('|').Line();
        out.Text("A ").Decimal(row / 10).Decimal(row % 10);
        std::uint8_t col = 0;
        while (col < mode.columns) {
            std::uint8_t a = FarByte(segment, static_cast<std::uint16_t>(at + 2 * col + 1));
            std::uint8_t run = 0;
            while (col < mode.columns && FarByte(segment, static_cast<std::uint16_t>(at + 2 * col + 1)) == a) {
                ++run;
                ++col;
            }
            out.Char(' ').Hex(a, 2).Char('*').Decimal(run);
        }
        out.Line();
    }
    out.Flush();
    CloseFile(handle);
    Exit(0);
}
