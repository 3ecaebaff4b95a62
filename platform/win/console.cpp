// The consoles' state that must be put back on every way out of the
// program, Ctrl-C included: the input and output modes and a visible cursor.
#include "platform/win/win.h"

namespace {

struct Kept {
    bool inMode, outMode, cursor;
    DWORD in, out;
    CONSOLE_CURSOR_INFO cursorInfo;
} kept;

}  // namespace

namespace win {

void KeepConsoleModes() {
    kept.inMode = GetConsoleMode(StandardHandle(0), &kept.in);
    kept.outMode = GetConsoleMode(StandardHandle(1), &kept.out);
    kept.cursor = GetConsoleCursorInfo(StandardHandle(1), &kept.cursorInfo);
}

// The cursor is shown whatever it was at the start: a program that ends
// must not leave the user without one.
void GiveBackConsoleModes() {
    if (kept.inMode) SetConsoleMode(StandardHandle(0), kept.in);
    if (kept.outMode) SetConsoleMode(StandardHandle(1), kept.out);
    if (kept.cursor) {
        CONSOLE_CURSOR_INFO shown = kept.cursorInfo;
        shown.bVisible = TRUE;
        SetConsoleCursorInfo(StandardHandle(1), &shown);
    }
}

}  // namespace win
