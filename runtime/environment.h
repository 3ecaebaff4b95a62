// The program's environment block: NAME=value entries, each ended by a
// zero, closed by an empty entry.
#pragma once
#include <cstdint>

constexpr std::uint16_t NoEnvironmentEntry = 0xFFFF;

// The offset of the value of the first entry whose first `keyLength`
// characters are `key` (compared byte for byte, so "NAME=" in capitals at
// the start of an entry), or NoEnvironmentEntry.
std::uint16_t FindEnvironmentValue(const char* key, std::uint16_t keyLength);
