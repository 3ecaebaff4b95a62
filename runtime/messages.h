// The texts of every report, keyed by message code.
#pragma once
#include "runtime/failure.h"
#include "runtime/text.h"

constexpr MessageCode UnprintableError = 0x10FF;
constexpr MessageCode KeyPrompt = 0x8007;
constexpr MessageCode InPart = 0x8008;
constexpr MessageCode ModulePart = 0x800B;
constexpr MessageCode AtAddressPart = 0x800C;

// The message of `code`; "Unprintable error" for a code without an entry.
Text MessageText(MessageCode code);
// The module name field of every location: "!KAV    ".
Text ModuleNameField();
