// Start-up: the frame's way into the program (entry::StartUp, declared with
// the platform's entries), which calls the program through
// runtime/program.h. The end is runtime/end.h.
#pragma once

// Nothing taken over, nothing reported, nothing to give back: the state
// before start-up.
void ResetStartUpState();
