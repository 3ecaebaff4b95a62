// Whether the terminal on standard output is the program's screen, and the
// screen's state, which the display's services and its geometry share.
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/posix/display.h"
#include "platform/posix/posix.h"

namespace display {

State state;

bool SequencesUnderstood() {
    const char* term = std::getenv("TERM");
    return term && *term && std::strcmp(term, "dumb") != 0;
}

bool OnTerminal() {
    if (!state.known) {
        state.known = true;
        state.terminal = isatty(1) == 1 && posix::Foreground(1) && SequencesUnderstood();
    }
    return state.terminal;
}

}  // namespace display
