// Text shown harmlessly, for the hosted programs' messages.
#pragma once
#include <cstddef>

namespace hosted {

// The bytes of `text` as they may be shown on a terminal or in a log: each
// control byte (below 20h, 7Fh, and the C1 range 80h-9Fh, raw or UTF-8
// encoded) written as \xHH, so that no byte of it acts on a terminal that
// shows it. Gives the length written to `out` (at most `room`, never a cut
// escape).
std::size_t Harmless(const char* text, std::size_t length, char* out, std::size_t room);

}  // namespace hosted
