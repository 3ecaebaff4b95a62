// bios:: for Windows: the Win32 console on standard output as the display.
//
// The visible window of the console's screen buffer is the screen: its rows
// and columns, the cursor inside it, cells written directly with their
// attribute. When standard output is no console the display is a notional
// 80x25 screen whose writes go nowhere: nothing of the screen services ever
// lands in redirected output.
#include "platform/win/win.h"

namespace {

constexpr std::uint8_t ColourTextMode = 3;
constexpr std::uint16_t UnderlineShape = 0x0607;
constexpr UINT CodePage437 = 437;

struct Display {
    std::uint8_t mode = ColourTextMode;
    std::uint16_t shape = UnderlineShape;
    std::uint16_t cursorWord;  // the BIOS data area's: row high, column low
    std::uint16_t equipment = 0x0020 | bios::EquipmentCoprocessor;  // colour 80 columns
    bool bottom;  // a window taller than a BIOS can report: its bottom rows are the screen
} display;

constexpr int MaxRows = 255;     // the row count fits a byte
constexpr int MaxColumns = 255;  // so does the number of columns

// The console on standard output with its window, or null.
struct Screen {
    HANDLE handle;
    SMALL_RECT window;
    COORD cursor;
    unsigned rows, columns;
};

bool GetScreen(Screen& s) {
    s.handle = win::StandardHandle(1);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (s.handle == INVALID_HANDLE_VALUE || !s.handle || !GetConsoleScreenBufferInfo(s.handle, &info)) return false;
    s.window = info.srWindow;
    s.cursor = info.dwCursorPosition;
    int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (rows > MaxRows && display.bottom) s.window.Top = static_cast<SHORT>(s.window.Bottom - (MaxRows - 1));
    s.rows = rows < 2 ? 2 : rows > MaxRows ? MaxRows : static_cast<unsigned>(rows);
    s.columns = columns < 2 ? 2 : columns > MaxColumns ? MaxColumns : static_cast<unsigned>(columns);
    return true;
}

// The screen's rows in a window taller than a BIOS can report: the bottom
// ones when the cursor is among them, so that the bottom row is the
// window's own; else the top ones.
void PlaceScreen() {
    Screen s;
    display.bottom = false;
    if (!GetScreen(s) || s.window.Bottom - s.window.Top + 1 <= MaxRows) return;
    display.bottom = s.cursor.Y > s.window.Bottom - MaxRows;
}

COORD At(const Screen& s, unsigned row, unsigned column) {
    return {static_cast<SHORT>(s.window.Left + column), static_cast<SHORT>(s.window.Top + row)};
}

// A cursor shape (start and end scan line of an 8-line cell) as the
// console's percentage of the cell, and back.
DWORD PercentOf(std::uint16_t shape) {
    int start = shape >> 8 & 0x1F, end = shape & 0x1F;
    if (end > 7) end = 7;
    int lines = start <= end ? end - start + 1 : 8;
    return static_cast<DWORD>(lines * 100 / 8);
}

std::uint16_t ShapeOf(const CONSOLE_CURSOR_INFO& info) {
    int lines = static_cast<int>((info.dwSize * 8 + 50) / 100);
    if (lines < 1) lines = 1;
    if (lines > 8) lines = 8;
    std::uint16_t shape = static_cast<std::uint16_t>((8 - lines) << 8 | 7);
    return info.bVisible ? shape : static_cast<std::uint16_t>(shape | bios::CursorHidden);
}

}  // namespace

namespace win {

WCHAR Glyph(std::uint8_t byte) {
    if (byte == 0) return L' ';
    char c = static_cast<char>(byte);
    WCHAR glyph;
    return MultiByteToWideChar(CodePage437, MB_USEGLYPHCHARS, &c, 1, &glyph, 1) == 1 ? glyph : L'?';
}

}  // namespace win

namespace bios {

VideoMode GetVideoMode() {
    Screen s;
    return {display.mode, static_cast<std::uint8_t>(GetScreen(s) ? s.columns : 80), 0};
}

// A console shows text only.
bool ShowsText(std::uint8_t) { return true; }

// A console has no modes to set; the mode is only remembered.
void SetVideoMode(std::uint8_t mode) { display.mode = mode; }

std::uint8_t GetLastRow() {
    Screen s;
    return static_cast<std::uint8_t>((GetScreen(s) ? s.rows : 25) - 1);
}

// On a console the cursor is where the console has it (a child may have
// moved it), its shape the console's; else where the cursor word says.
CursorState GetCursor(std::uint8_t) {
    CursorState state{static_cast<std::uint8_t>(display.cursorWord >> 8),
                      static_cast<std::uint8_t>(display.cursorWord), display.shape};
    PlaceScreen();
    Screen s;
    if (!GetScreen(s)) return state;
    int row = s.cursor.Y - s.window.Top, column = s.cursor.X - s.window.Left;
    state.row = static_cast<std::uint8_t>(row < 0 ? 0 : row >= static_cast<int>(s.rows) ? s.rows - 1 : row);
    state.column =
        static_cast<std::uint8_t>(column < 0 ? 0 : column >= static_cast<int>(s.columns) ? s.columns - 1 : column);
    CONSOLE_CURSOR_INFO info;
    if (GetConsoleCursorInfo(s.handle, &info)) state.shape = ShapeOf(info);
    return state;
}

void SetCursorPosition(std::uint8_t, std::uint8_t row, std::uint8_t column) {
    display.cursorWord = static_cast<std::uint16_t>(row << 8 | column);
    Screen s;
    if (GetScreen(s)) SetConsoleCursorPosition(s.handle, At(s, row, column));
}

void SetCursorShape(std::uint16_t shape) {
    display.shape = shape;
    Screen s;
    if (!GetScreen(s)) return;
    CONSOLE_CURSOR_INFO info{PercentOf(shape), !(shape & CursorHidden)};
    SetConsoleCursorInfo(s.handle, &info);
}

// The window's cells move up by `lines` inside the window alone (rows
// outside it, the bottom row above all, are never touched); the rows freed
// at its bottom are blanks in `attribute`. Zero lines, or more than the
// window holds, blank the window.
void ScrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
              std::uint8_t bottom, std::uint8_t right) {
    Screen s;
    if (!GetScreen(s) || bottom < top || right < left) return;
    if (bottom >= s.rows) bottom = static_cast<std::uint8_t>(s.rows - 1);
    if (right >= s.columns) right = static_cast<std::uint8_t>(s.columns - 1);
    if (top > bottom) return;
    CHAR_INFO blank;
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = attribute;
    SMALL_RECT area{static_cast<SHORT>(s.window.Left + left), static_cast<SHORT>(s.window.Top + top),
                    static_cast<SHORT>(s.window.Left + right), static_cast<SHORT>(s.window.Top + bottom)};
    if (lines == 0 || lines > bottom - top) {
        DWORD done;
        for (unsigned row = top; row <= bottom; ++row) {
            FillConsoleOutputCharacterW(s.handle, L' ', right - left + 1u, At(s, row, left), &done);
            FillConsoleOutputAttribute(s.handle, attribute, right - left + 1u, At(s, row, left), &done);
        }
        return;
    }
    // The rows below the first `lines` move to the window's top; what they
    // leave at the bottom is filled. No coordinate falls outside the buffer.
    SMALL_RECT moved = area;
    moved.Top = static_cast<SHORT>(area.Top + lines);
    ScrollConsoleScreenBufferW(s.handle, &moved, &area, COORD{area.Left, area.Top}, &blank);
}

// Cells of one row, each byte shown as its code page 437 glyph (control
// bytes too, as a PC's text screen shows them).
void WriteCells(std::uint8_t row, std::uint8_t column, const std::uint8_t* characters, std::uint16_t count,
                std::uint8_t attribute) {
    Screen s;
    if (!GetScreen(s) || row >= s.rows || column >= s.columns) return;
    unsigned room = s.columns - column;
    if (count > room) count = static_cast<std::uint16_t>(room);
    if (count == 0) return;
    WCHAR glyphs[256];
    WORD attributes[256];
    for (std::uint16_t i = 0; i < count; ++i) {
        glyphs[i] = win::Glyph(characters[i]);
        attributes[i] = attribute;
    }
    DWORD done;
    WriteConsoleOutputCharacterW(s.handle, glyphs, count, At(s, row, column), &done);
    WriteConsoleOutputAttribute(s.handle, attributes, count, At(s, row, column), &done);
}

std::uint16_t GetEquipmentWord() { return display.equipment; }
void SetEquipmentWord(std::uint16_t word) { display.equipment = word; }

}  // namespace bios
