// Text-to-number conversion: how the program reads the numbers in its date text.
#pragma once
#include "runtime/number/numbers.h"
#include "runtime/text.h"

// The number written at the start of `text`, in the one number result area
// (overwritten by the next conversion).
const Double& TextToNumber(Text* text);
