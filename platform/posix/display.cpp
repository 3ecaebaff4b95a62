// bios:: for the host: the terminal on standard output as the display.
//
// When standard output is a terminal that the program is in the foreground
// of and that takes escape sequences (TERM set, and not "dumb"), it is a
// colour text screen of the terminal's size (geometry.cpp), driven with
// VT100/ANSI sequences (vt100.cpp); each service call is written with one
// write(2). Every byte is drawn as a character cell (cells.cpp), never a
// control of the terminal. Otherwise (redirected output, a program in the
// background, a dumb terminal, one where the cursor question cannot be
// asked at the start) the display is a notional 80x25 screen whose writes go
// nowhere: nothing of the screen services ever lands there, and the console
// writes plain bytes.
#include <unistd.h>

#include "platform/posix/display.h"
#include "platform/posix/posix.h"
#include "platform/posix/sequences.h"

namespace posix {

// Standard input is the console only on a terminal that answered the cursor
// question (or was not asked it): a silent one gets no key prompt.
bool ConsoleTerminal(std::uint16_t handle) {
    if (isatty(handle) != 1 || !Foreground(handle) || !display::SequencesUnderstood()) return false;
    if (handle != 1) return !display::Silent();
    display::state.reported = true;
    return display::OnTerminal();
}

}  // namespace posix

namespace {

// The screen as the BIOS reports it: 80x25 with no terminal.
hosted::Size ScreenSize() {
    display::Screen screen = display::CurrentScreen();
    return {screen.rows, screen.columns};
}

}  // namespace

namespace bios {

using display::state;
using hosted::video;

VideoMode GetVideoMode() { return {video.mode, static_cast<std::uint8_t>(ScreenSize().columns), 0}; }

std::uint8_t GetLastRow() { return static_cast<std::uint8_t>(ScreenSize().rows - 1); }

// On a terminal the cursor is where the terminal says at the start; without
// an answer it is where the cursor word says: row 1, column 1 at the start,
// else where the program last put it. A terminal that cannot be asked at the
// start is not used as a screen (the console then writes plain bytes). After
// that the terminal is not asked again, since keys may have been typed by
// then that the answer would be mixed with: the cursor is left where it is
// (a child may have moved it) and the cursor word stands for it.
CursorState GetCursor(std::uint8_t) {
    CursorState s = hosted::NotedCursor();
    if (!display::OnTerminal()) return s;
    if (state.reported) {
        state.guessed = true;
        return s;
    }
    unsigned row, column;
    switch (display::AskCursor(row, column, display::SizeUnknown())) {
    case display::Asked::Answered: {
        hosted::Size size = display::TerminalSize();
        if (row > size.rows) row = size.rows;
        display::PlaceScreen(row - 1);
        display::Screen screen = display::CurrentScreen();
        unsigned r = row - 1 - screen.top;
        s.row = static_cast<std::uint8_t>(r >= screen.rows ? screen.rows - 1 : r);
        s.column = static_cast<std::uint8_t>((column > screen.columns ? screen.columns : column) - 1);
        state.guessed = false;
        break;
    }
    case display::Asked::NotAsked: state.terminal = false; break;
    case display::Asked::Silent: break;
    }
    return s;
}

void SetCursorPosition(std::uint8_t, std::uint8_t row, std::uint8_t column) {
    std::uint16_t word = static_cast<std::uint16_t>(row << 8 | column);
    bool stays = state.guessed && word == video.cursorWord;
    video.cursorWord = word;
    if (!display::OnTerminal() || stays) return;
    state.guessed = false;
    display::Out out;
    out.MoveTo(row + display::CurrentScreen().top, column);
    out.Send();
}

void SetCursorShape(std::uint16_t shape) {
    video.shape = shape;
    if (!display::OnTerminal()) return;
    display::Out out;
    if (shape & CursorHidden) {
        posix::NoteCursorHidden(true);
        out.Put(sequences::HideCursor);
        out.Send();
    } else {
        // The terminal is about to be someone else's (a child, the next
        // program): a late answer is read away now.
        posix::EndCursorQuestion(true);
        out.Put(sequences::ShowCursor);
        out.Send();
        posix::NoteCursorHidden(false);
    }
}

// Whole rows scroll inside a scroll region (DECSTBM) by line feeds at its
// bottom, so that rows outside the window, the bottom row above all, are
// never touched; the region is reset and the cursor put back in the same
// write. A window narrower than the screen is approximated by its rows; a
// window from row 0 takes the terminal's rows above the screen along.
// Zero lines, or more than the window holds, blank the window.
void ScrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
              std::uint8_t bottom, std::uint8_t right) {
    if (!display::OnTerminal()) return;
    display::Screen screen = display::CurrentScreen();
    if (!hosted::ClipWindow({screen.rows, screen.columns}, top, left, bottom, right)) return;
    state.guessed = false;
    display::Out out;
    out.Put(sequences::SaveCursor);
    out.Attribute(attribute);
    if (lines == 0 || lines > bottom - top) {
        for (unsigned row = top; row <= bottom; ++row) {
            out.MoveTo(row + screen.top, left);
            out.Put(sequences::Introducer);
            out.Number(right - left + 1u);
            out.Byte('X');  // ECH: blanks without moving the cursor
            if (out.length > sizeof out.bytes - 32) out.Send();
        }
        out.Put(sequences::DefaultColours);
        out.Put(sequences::RestoreCursor);
        out.Send();
        return;
    }
    posix::NoteScrollRegion(true);
    out.Put(sequences::Introducer);
    out.Number(top == 0 ? 1u : top + screen.top + 1u);
    out.Byte(';');
    out.Number(bottom + screen.top + 1u);
    out.Byte('r');
    out.MoveTo(bottom + screen.top, 0);
    for (unsigned i = 0; i < lines; ++i) out.Byte('\n');
    out.Put(sequences::ResetRegion);
    out.Put(sequences::DefaultColours);
    out.Put(sequences::RestoreCursor);
    out.Send();
    posix::NoteScrollRegion(false);
}

// Cells of one row, each character drawn as its glyph.
void WriteCells(std::uint8_t row, std::uint8_t column, const std::uint8_t* characters, std::uint16_t count,
                std::uint8_t attribute) {
    if (!display::OnTerminal()) return;
    display::Screen screen = display::CurrentScreen();
    if (!hosted::ClipCells({screen.rows, screen.columns}, row, column, count)) return;
    state.guessed = false;
    display::Out out;
    out.MoveTo(row + screen.top, column);
    out.Attribute(attribute);
    for (std::uint16_t i = 0; i < count; ++i) out.Cell(characters[i]);
    if (attribute != 7) out.Put(sequences::DefaultColours);
    out.Send();
}

}  // namespace bios
