// What the display's files share: the terminal on standard output as the
// screen, its size and the rows of it the program uses, the bytes that show
// a character cell, whole writes, the VT100 sequences of one service call,
// and the cursor question.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/hosted/display.h"

namespace display {

// --- The screen's state (screen_state.cpp).
struct State {
    bool known;      // standard output looked at
    bool terminal;   // ... and it is a terminal the program may use as its screen
    bool reported;   // the console device has been reported: the screen is kept
    bool guessed;    // the cursor is where a child left it, unknown: cursorWord stands for it
    unsigned top;    // the terminal row of the screen's row 0
};
extern State state;
bool OnTerminal();
// TERM names a terminal that takes escape sequences (not unset, empty or "dumb").
bool SequencesUnderstood();

// --- Character cells (cells.cpp): the bytes that show `c` as a PC's text
// screen shows it, at most 3 (code page 437's glyph in UTF-8, or '?' when
// the locale is not UTF-8).
std::size_t CellBytes(std::uint8_t c, char* out);

// --- A write that a stop (Ctrl-Z) cannot cut in two (whole_write.cpp): the
// sequences the stop writes never land inside one of ours.
void WriteWhole(int fd, const char* bytes, std::size_t count);

// --- Geometry (geometry.cpp).
hosted::Size TerminalSize();
struct Screen {
    unsigned rows, columns;  // as the BIOS reports them
    unsigned top;            // the terminal row of row 0
};
Screen CurrentScreen();
// The screen's rows on a terminal taller than a BIOS can report.
void PlaceScreen(unsigned cursorRow);
// A terminal that reports no size (0x0, a serial console) measured by the
// cursor question: its rows and columns.
void NoteMeasuredSize(unsigned rows, unsigned columns);
bool SizeUnknown();

// --- One service call's sequences (vt100.cpp), written at once.
struct Out {
    char bytes[1024];
    std::size_t length = 0;

    void Put(const char* text);
    void Byte(char c);
    void Cell(std::uint8_t c);
    void Number(unsigned n);
    void MoveTo(unsigned row, unsigned column);  // CUP, from 0-based terminal row and column
    void Attribute(std::uint8_t attribute);      // SGR
    void Send();
};

// --- The cursor question (cursor_question.cpp).
enum class Asked { Answered, Silent, NotAsked };
// Where the terminal's cursor is (1-based), with a bounded wait; with
// `measure`, the terminal's size is measured too.
Asked AskCursor(unsigned& row, unsigned& column, bool measure);
// A line read as the answer, `length` bytes: ESC [ row ; column R, each
// number of 1 to 5 digits and at least 1.
bool ParseCursorAnswer(const char* line, long length, unsigned& row, unsigned& column);
// The terminal did not answer: it is not asked again, and no key is waited for.
bool Silent();

}  // namespace display
