// The texts of every report, keyed by message code.
#pragma once
#include "runtime/error_codes.h"
#include "runtime/text.h"

constexpr MessageCode UnprintableError = 0x10FF;
constexpr MessageCode KeyPrompt = 0x8007;
constexpr MessageCode InPart = 0x8008;
constexpr MessageCode ModulePart = 0x800B;
constexpr MessageCode AtAddressPart = 0x800C;

// The message of `code`; "Unprintable error" for a code without an entry.
// Once the transient part is given back (ForgetTransientMessages), only the
// messages of what can still fail are there.
Text MessageText(MessageCode code);
// Every message there: at start-up.
void ResetMessages();
// Only the resident messages from here on: when the transient part goes.
void ForgetTransientMessages();
// The module name field of every location: "!KAV    ".
Text ModuleNameField();
