// The terminal's size, and the rows of it the program uses as the screen (a
// BIOS reports at most 255 rows and 255 columns: on a bigger terminal, the
// rows next to the cursor). A terminal that reports no size is measured by
// the cursor question; one that cannot be measured either is 25x80.
#include <sys/ioctl.h>

#include "platform/posix/display.h"

namespace display {

namespace {

hosted::Size measured;

bool ReadSize(winsize& ws) { return OnTerminal() && ioctl(1, TIOCGWINSZ, &ws) == 0; }

}  // namespace

bool SizeUnknown() {
    winsize ws{};
    return !ReadSize(ws) || ws.ws_row == 0 || ws.ws_col == 0;
}

void NoteMeasuredSize(unsigned rows, unsigned columns) { measured = {rows, columns}; }

hosted::Size TerminalSize() {
    winsize ws{};
    hosted::Size s{25, 80};
    if (measured.rows > 0) s = measured;
    if (ReadSize(ws)) {
        if (ws.ws_row > 0) s.rows = ws.ws_row;
        if (ws.ws_col > 0) s.columns = ws.ws_col;
    }
    if (s.rows < 2) s.rows = 2;
    if (s.columns < 2) s.columns = 2;
    return s;
}

Screen CurrentScreen() {
    hosted::Size size = TerminalSize();
    hosted::Size reported = hosted::Reported(static_cast<int>(size.rows), static_cast<int>(size.columns));
    Screen s{reported.rows, reported.columns, 0};
    s.top = state.top > size.rows - s.rows ? size.rows - s.rows : state.top;
    return s;
}

void PlaceScreen(unsigned cursorRow) { state.top = hosted::ScreenTop(TerminalSize().rows, static_cast<int>(cursorRow)); }

}  // namespace display
