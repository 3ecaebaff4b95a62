// The date text and text-to-number conversion the program reads its date with.
#pragma once
#include "runtime/numbers.h"
#include "runtime/text.h"

constexpr std::uint16_t DateTextLength = 10;

// A new temporary "MM-DD-YYYY" text for today's system date.
Text* GetDateText();

// The number written at the start of `text`, in the one number result area
// (overwritten by the next conversion).
const Double& TextToNumber(Text* text);
