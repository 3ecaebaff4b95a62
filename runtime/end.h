// The program's end: the one place that every way out goes through (the
// program's own end, an error report, a Ctrl-C) and the guards that make
// each part of the end happen once, whichever way it comes.
#pragma once
#include <cstdint>

#include "runtime/error_codes.h"

// The code of the error being reported; 0 before any report. Set once.
extern MessageCode LastErrorCode;

// The report of `code` written (once: a failure during a report or during
// the end ends the program at once with the first report's code), then the
// end with the return code the report gives.
[[noreturn]] void ReportError(MessageCode code);
// The return code the system gets after the report of `code`.
std::uint8_t ReturnCodeOf(MessageCode code);

// The program's own end. The run-time services open no file: the program's
// call closes nothing.
void CloseFiles(std::uint16_t count, ...);
[[noreturn]] void EndProgram();
// The key prompt after an error report (unless input or output is
// redirected or the system failed), the user's machine given back, the end.
[[noreturn]] void ExitProgram(std::uint8_t exitCode);

// Nothing reported, nothing ended: the state before start-up.
void ResetEnd();
