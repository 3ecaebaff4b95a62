// FormatNumber: the printed form of a number, as the console shows it.
#pragma once
#include <cstdint>

enum class NumberKind : std::uint8_t { Int16, Int32, Single, Double };

// The printed text of a number, built in a fixed buffer: sign position, up to 16 digits, point,
// exponent letter, exponent sign, three exponent digits (the trailing blank is added by the printer).
struct NumberText {
    std::uint8_t length;
    std::uint8_t chars[24];
};

// `value` holds the number: for Int16/Int32 the integer (sign-extended into the 64 bits, take the low
// 16/32 bits), for Single the 32-bit IEEE pattern in the low bits, for Double the 64-bit IEEE pattern.
//
// The text starts with a sign position (blank, or "-" for a negative value; negative zero prints as
// zero). Integers print all their digits. Single (7 digits) and double (16 digits) values are first
// taken to 16 significant digits, the sixteenth rounded half up from the exact value, then rounded half
// up to their own precision; they print in fixed form ("1234.568", ".0000001") or, when that would need
// more digits than the precision, in exponent form ("1.5E-07", "1D+100"). Infinities print as "1.#INF",
// the indefinite value as "-1.#IND", any other not-a-number as "1.#NAN", after the sign position.
//
// Read back by the decimal reader, every finite single's text gives a number; so does every finite
// double's but for the two largest and their negatives: rounded half up at sixteen digits they print
// as 1.797693134862316D+308, above the largest double (1.7976931348623157D+308), which the reader
// refuses as an overflow. Both rules are kept as they are, the printed digits the nearest sixteen and
// the reader's limit the largest double, since the program prints single values only.
void FormatNumber(std::uint64_t value, NumberKind kind, NumberText& out);
