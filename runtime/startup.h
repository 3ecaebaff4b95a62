// Start-up and program end: the frame around the program's one routine.
#pragma once
#include <cstdint>

#include "platform/services.h"

// Provided by the program: its main routine, entered once and left only by
// ending the program, and the clearing of its variables before it runs.
[[noreturn]] void RunSelector();
void ClearProgramVariables();

// Nothing taken over, nothing to give back: the state before start-up.
void ResetStartUpState();

// The run-time services open no file: the program's call closes nothing.
void CloseFiles(std::uint16_t count, ...);
[[noreturn]] void EndProgram();
[[noreturn]] void ExitProgram(std::uint8_t exitCode);
