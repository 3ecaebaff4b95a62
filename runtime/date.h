// The date text the program reads its date with.
#pragma once
#include "runtime/text.h"

constexpr std::uint16_t DateTextLength = 10;

// A new temporary "MM-DD-YYYY" text for today's system date.
Text* GetDateText();
