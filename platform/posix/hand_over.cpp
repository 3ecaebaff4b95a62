// The terminal handed back, on every way out of the program and for a stop:
// the standard output's gathered line written, the cursor question ended
// (its answer still to come read away, unless the program stops), then the
// terminal's own settings and marks put back (terminal.cpp).
#include "platform/posix/posix.h"

namespace posix {

void RestoreTerminal() {
    FlushOutput();
    EndCursorQuestion(true);
    ResetRegionAndCursor();
    LeaveRawMode();
}

// A question still waiting for its answer is ended for good: raw mode kept
// for it is not taken again.
void GiveBackTerminal() {
    EndCursorQuestion(false);
    GiveBackSettings();
}

}  // namespace posix
