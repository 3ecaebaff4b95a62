// The upcalls: the program's routines that the run-time frame calls. The
// program (selector/) provides them; start-up is their one caller.
#pragma once

// The program's variables back to their start values (all zero), before
// it runs.
void ClearProgramVariables();
// The program's main routine: entered once, left only by ending the program.
[[noreturn]] void RunSelector();
