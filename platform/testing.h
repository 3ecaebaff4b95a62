// Services of the seam that only the tests call.
#pragma once
#include <cstdint>

namespace dos {

// The segment of the program's environment block as DOS gave it (the word
// at offset 2Ch of the program segment prefix).
std::uint16_t EnvironmentSegment();

}  // namespace dos
