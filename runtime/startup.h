// Start-up: the frame's way into the program (entry::StartUp, declared with
// the platform's entries). The end is runtime/end.h.
#pragma once

// Provided by the program: its main routine, entered once and left only by
// ending the program, and the clearing of its variables before it runs.
[[noreturn]] void RunSelector();
void ClearProgramVariables();

// Nothing taken over, nothing reported, nothing to give back: the state
// before start-up.
void ResetStartUpState();
