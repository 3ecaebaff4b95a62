// The decimal number reader behind TextToNumber: characters in, the bits of
// an IEEE 754 double out, in integer arithmetic only.
#pragma once
#include <cstdint>

enum class DecimalStatus : std::uint8_t { Ok, Overflow };

// Reads the decimal number written at the start of chars[0..length) and gives
// the bit pattern of its IEEE 754 double in *bits. Overflow when the magnitude
// reaches or exceeds the largest finite double; *bits is then left unchanged.
//
// Leading space, tab and line feed are skipped (carriage return is not); at
// most 255 characters after them take part. Inside the number space, tab, line
// feed and carriage return are ignored and letters are taken in either case:
// an optional sign, digits with at most one ".", then optionally "E" or "D", an
// optional sign and digits (capped at 32767). Digits after the 18th
// significant one count as zeros. The result is the correctly rounded double
// (to nearest, ties to even) of the number so read; no significant digit gives
// +0 whatever the sign and the exponent.
DecimalStatus ReadDecimal(const std::uint8_t* chars, std::uint16_t length, std::uint64_t* bits);
