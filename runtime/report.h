// The run-time error report: its lines and the key prompt, written to
// standard output. The end (runtime/end.h) decides when each is written.
#pragma once
#include "runtime/error_codes.h"
#include "platform/services.h"

// A line end, the message of `code`, the location part for codes below
// 9400h, a line end.
void WriteReport(MessageCode code, FarPointer location);
// A line end, "Hit any key to return to system", the short wait, the
// type-ahead emptied and one key read without echo, a line end.
void WriteKeyPrompt();
