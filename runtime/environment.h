// The program's environment block: NAME=value entries, each ended by a
// zero, closed by an empty entry.
#pragma once
#include <cstdint>

// An offset into the block: a host's environment can outgrow a segment.
using EnvironmentOffset = std::uint32_t;
constexpr EnvironmentOffset NoEnvironmentEntry = 0xFFFFFFFF;

// The offset of the value of the first entry whose first `keyLength`
// characters are `key` (compared byte for byte, so "NAME=" in capitals at
// the start of an entry), or NoEnvironmentEntry.
EnvironmentOffset FindEnvironmentValue(const char* key, std::uint16_t keyLength);
