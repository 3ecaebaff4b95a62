// Start-up and program end: the machine taken over for the program and
// given back exactly.
#pragma once
#include <cstdint>

#include "platform/services.h"

// Provided by the program: its main routine, entered once and left only by
// ending the program, and the clearing of its variables before it runs.
[[noreturn]] void RunSelector();
void ClearProgramVariables();

extern std::uint8_t BreakState;

// Nothing taken over, nothing to give back: the state before start-up.
void ResetStartUpState();

void CloseFiles(std::uint16_t count, ...);
[[noreturn]] void EndProgram();
[[noreturn]] void ExitProgram(std::uint8_t exitCode);

// For the command execution, the error report and the tests.
bool StartUpComplete();
// Step 4 of start-up, also run again after each command: the Ctrl-C
// handler and the divide-error vector taken over and the floating-point
// support set up.
void SetUpFloatSupport();
// The fault handlers on 00h, 04h and 24h, their vectors' current values
// kept to be given back.
void InstallFaultHandlers();
// The vectors the program replaced, given back (for the command's run).
void GiveBackFaultVectors();
void GiveBackFloatVectors();
// The keyboard, timer and clock-tick vectors set to their start-up values
// for a child, and back to what they were after it.
void StartUpKeyboardVectors();
void RestoreKeyboardVectorsAfterChild();
// The memory block: its current size in paragraphs, and a resize that
// ends the program when DOS finds its chain damaged (or refuses for any
// reason but lack of memory) and otherwise gives DOS's answer.
std::uint16_t BlockParagraphs();
dos::ResizeResult ResizeBlock(std::uint16_t paragraphs);
std::uint8_t* TextSpaceLimit();
// Files the run-time services opened, by file number (1 to 15).
void RegisterOpenFile(std::uint8_t number, std::uint16_t handle);
bool FileIsOpen(std::uint8_t number);
