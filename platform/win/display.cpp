// bios:: for Windows: the Win32 console on standard output as the display.
//
// The visible window of the console's screen buffer is the screen: its rows
// and columns, the cursor inside it, cells written directly with their
// attribute. When standard output is no console the display is a notional
// 80x25 screen whose writes go nowhere: nothing of the screen services ever
// lands in redirected output.
#include "platform/hosted/display.h"
#include "platform/win/win.h"

namespace {

using hosted::video;

struct Display {
    bool bottom;  // a window taller than a BIOS can report: its bottom rows are the screen
} display;

// The console on standard output with its window, or null.
struct Screen {
    HANDLE handle;
    SMALL_RECT window;
    COORD cursor;
    COORD buffer;  // the screen buffer's size
    unsigned rows, columns;
    // The screen is the whole window and the window the buffer's whole
    // width: a scroll of the screen's rows can be the console's own.
    bool whole;
};

bool GetScreen(Screen& s) {
    s.handle = win::StandardHandle(1);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (s.handle == INVALID_HANDLE_VALUE || !s.handle || !GetConsoleScreenBufferInfo(s.handle, &info)) return false;
    s.window = info.srWindow;
    s.cursor = info.dwCursorPosition;
    s.buffer = info.dwSize;
    int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (rows > static_cast<int>(hosted::MaxRows) && display.bottom)
        s.window.Top = static_cast<SHORT>(s.window.Bottom - (hosted::MaxRows - 1));
    hosted::Size reported = hosted::Reported(rows, columns);
    s.rows = reported.rows;
    s.columns = reported.columns;
    s.whole = static_cast<unsigned>(rows) <= hosted::MaxRows && static_cast<unsigned>(columns) <= hosted::MaxColumns &&
              info.srWindow.Left == 0 && info.srWindow.Right == info.dwSize.X - 1;
    return true;
}

// A window scrolled away from the cursor (the user reading the history
// above) brought back to it, as any console program's output brings it:
// moved as little as shows the cursor. What the buffer holds is not touched.
void BringWindowToCursor(const Screen& s) {
    SHORT rows = static_cast<SHORT>(s.window.Bottom - s.window.Top + 1);
    if (s.cursor.Y >= s.window.Top && s.cursor.Y <= s.window.Bottom) return;
    SHORT top = s.cursor.Y > s.window.Bottom ? static_cast<SHORT>(s.cursor.Y - (rows - 1)) : s.cursor.Y;
    if (top > s.buffer.Y - rows) top = static_cast<SHORT>(s.buffer.Y - rows);
    if (top < 0) top = 0;
    SMALL_RECT window{s.window.Left, top, s.window.Right, static_cast<SHORT>(top + rows - 1)};
    SetConsoleWindowInfo(s.handle, TRUE, &window);
}

// The window brought to the cursor, and the screen's rows in a window taller
// than a BIOS can report.
void PlaceScreen() {
    Screen s;
    display.bottom = false;
    if (!GetScreen(s)) return;
    BringWindowToCursor(s);
    if (!GetScreen(s)) return;
    display.bottom = hosted::ScreenTop(static_cast<unsigned>(s.window.Bottom - s.window.Top + 1),
                                       s.cursor.Y - s.window.Top) > 0;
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

// The screen as the BIOS reports it: 80x25 with no console.
hosted::Size ScreenSize() {
    Screen s;
    if (!GetScreen(s)) return {25, 80};
    return {s.rows, s.columns};
}

}  // namespace

namespace bios {

VideoMode GetVideoMode() { return {hosted::video.mode, static_cast<std::uint8_t>(ScreenSize().columns), 0}; }

std::uint8_t GetLastRow() { return static_cast<std::uint8_t>(ScreenSize().rows - 1); }

}  // namespace bios

namespace bios {

// On a console the cursor is where the console has it (a child may have
// moved it), its shape the console's; else where the cursor word says.
CursorState GetCursor(std::uint8_t) {
    CursorState state = hosted::NotedCursor();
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
    video.cursorWord = static_cast<std::uint16_t>(row << 8 | column);
    Screen s;
    if (GetScreen(s)) SetConsoleCursorPosition(s.handle, At(s, row, column));
}

void SetCursorShape(std::uint16_t shape) {
    video.shape = shape;
    Screen s;
    if (!GetScreen(s)) return;
    CONSOLE_CURSOR_INFO info{PercentOf(shape), !(shape & CursorHidden)};
    SetConsoleCursorInfo(s.handle, &info);
}

}  // namespace bios

namespace {

void Blank(const Screen& s, SHORT first, SHORT last, std::uint8_t attribute) {
    DWORD done;
    for (SHORT row = first; row <= last; ++row) {
        FillConsoleOutputCharacterW(s.handle, L' ', static_cast<DWORD>(s.buffer.X), COORD{0, row}, &done);
        FillConsoleOutputAttribute(s.handle, attribute, static_cast<DWORD>(s.buffer.X), COORD{0, row}, &done);
    }
}

// The console's own scroll, `lines` line feeds written at the buffer's last
// row: the buffer's rows move up, its first lost from the buffer as for any
// console program's line, and a terminal that shows the console (Windows
// Terminal, a terminal's console under Wine) keeps it in its scrollback,
// which a move of cells never reaches. The rows below `bottom` (the bottom
// row) are moved back down at once, so that they keep what they showed, and
// the rows opened above them are blanks in `attribute`. False, nothing done,
// on a console whose output takes a line feed for a character.
bool ScrollAsConsole(const Screen& s, unsigned lines, std::uint8_t attribute, SHORT bottom) {
    DWORD mode;
    if (!GetConsoleMode(s.handle, &mode) || !(mode & ENABLE_PROCESSED_OUTPUT)) return false;
    SHORT last = static_cast<SHORT>(s.buffer.Y - 1);
    if (!SetConsoleCursorPosition(s.handle, COORD{0, last})) return false;
    wchar_t feeds[256];
    for (unsigned i = 0; i < lines; ++i) feeds[i] = L'\n';
    DWORD written;
    WriteConsoleW(s.handle, feeds, lines, &written, nullptr);
    SHORT count = static_cast<SHORT>(lines);
    if (bottom < last) {
        CHAR_INFO blank;
        blank.Char.UnicodeChar = L' ';
        blank.Attributes = attribute;
        SMALL_RECT moved{0, static_cast<SHORT>(bottom + 1 - count), static_cast<SHORT>(s.buffer.X - 1),
                         static_cast<SHORT>(last - count)};
        ScrollConsoleScreenBufferW(s.handle, &moved, nullptr, COORD{0, static_cast<SHORT>(bottom + 1)}, &blank);
    } else {
        Blank(s, static_cast<SHORT>(last - count + 1), last, attribute);
    }
    return true;
}

// A scroll of the window's rows 0 to `bottom` by `lines` over the screen's
// whole width: what leaves the window's top goes where the output of any
// console program sends it, and the rows below `bottom` (the bottom row)
// stay where they are on the window. While the buffer has rows below the
// window (its history is above and below), the window moves down over them,
// the rows below `bottom` moving down with it and blank rows opening above
// them; with no room below (at the buffer's end, or a buffer no taller than
// its window), the console's own scroll (ScrollAsConsole). A console that
// does not move its window (false) gets the window-only scroll instead.
bool ScrollWithConsole(Screen& s, unsigned lines, std::uint8_t attribute, unsigned bottom) {
    CHAR_INFO blank;
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = attribute;
    SHORT last = static_cast<SHORT>(s.buffer.Y - 1), width = static_cast<SHORT>(s.buffer.X - 1);
    unsigned below = s.window.Bottom < last ? static_cast<unsigned>(last - s.window.Bottom) : 0;
    SHORT down = static_cast<SHORT>(lines < below ? lines : below);
    if (down > 0) {
        SMALL_RECT window{0, static_cast<SHORT>(s.window.Top + down), static_cast<SHORT>(s.window.Right),
                          static_cast<SHORT>(s.window.Bottom + down)};
        if (!SetConsoleWindowInfo(s.handle, TRUE, &window)) return false;
        SHORT opened = static_cast<SHORT>(s.window.Top + bottom + 1);  // the first row that moves down
        if (opened <= last - down) {
            SMALL_RECT moved{0, opened, width, static_cast<SHORT>(last - down)};
            ScrollConsoleScreenBufferW(s.handle, &moved, nullptr, COORD{0, static_cast<SHORT>(opened + down)}, &blank);
        } else {
            Blank(s, opened, static_cast<SHORT>(opened + down - 1), attribute);
        }
        s.window = window;
    }
    SHORT up = static_cast<SHORT>(lines - static_cast<unsigned>(down));
    SHORT bottomRow = static_cast<SHORT>(s.window.Top + bottom);
    if (up > 0 && !ScrollAsConsole(s, static_cast<unsigned>(up), attribute, bottomRow)) {
        SMALL_RECT moved{0, up, width, bottomRow};
        ScrollConsoleScreenBufferW(s.handle, &moved, nullptr, COORD{0, 0}, &blank);
    }
    return true;
}

}  // namespace

namespace bios {

// The window's cells move up by `lines` inside the window (rows below it,
// the bottom row above all, are never moved off it); the rows freed at its
// bottom are blanks in `attribute`. A scroll from the window's top over its
// whole width keeps what leaves the top as the console does
// (ScrollWithConsole). Zero lines, or more than the window holds, blank the
// window.
void ScrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
              std::uint8_t bottom, std::uint8_t right) {
    Screen s;
    if (!GetScreen(s) || !hosted::ClipWindow({s.rows, s.columns}, top, left, bottom, right)) return;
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
    if (top == 0 && left == 0 && right == s.columns - 1 && s.whole && ScrollWithConsole(s, lines, attribute, bottom))
        return;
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
    if (!GetScreen(s) || !hosted::ClipCells({s.rows, s.columns}, row, column, count) || count == 0) return;
    WCHAR glyphs[256];
    WORD attributes[256];
    for (std::uint16_t i = 0; i < count; ++i) {
        glyphs[i] = static_cast<WCHAR>(hosted::Glyph(characters[i]));
        attributes[i] = attribute;
    }
    DWORD done;
    WriteConsoleOutputCharacterW(s.handle, glyphs, count, At(s, row, column), &done);
    WriteConsoleOutputAttribute(s.handle, attributes, count, At(s, row, column), &done);
}

}  // namespace bios
