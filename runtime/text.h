// Texts: counted byte strings, the common text space that holds the
// characters of temporary texts and text variables, and the substring
// operations.
#pragma once
#include <cstddef>
#include <cstdint>

struct Text {
    std::uint16_t length;
    const std::uint8_t* chars;
};

// A text over constant program data.
template <std::size_t N>
constexpr Text ConstantText(const char (&s)[N]) {
    return Text{static_cast<std::uint16_t>(N - 1), reinterpret_cast<const std::uint8_t*>(s)};
}

// The characters of a text in a table of constant program data: built at
// compile time, so the table needs no start-up code.
template <std::size_t N>
struct ConstantChars {
    std::uint8_t chars[N - 1];
    consteval ConstantChars(const char (&s)[N]) : chars{} {
        for (std::size_t i = 0; i + 1 < N; ++i) chars[i] = static_cast<std::uint8_t>(s[i]);
    }
    constexpr Text text() const { return Text{static_cast<std::uint16_t>(N - 1), chars}; }
};

constexpr int MaxTemporaryTexts = 20;

// The one shared empty text: every empty result is this text.
extern Text EmptyText;

// The program's operations. A temporary argument is consumed.
Text* LeftText(Text* text, std::int16_t count);
Text* RightText(Text* text, std::int16_t count);
Text* MidText(Text* text, std::int16_t start, std::int16_t count);
// A text variable of the program takes over `value`'s characters.
void AssignText(Text* variable, Text* value);

// For the run-time services.
void InitTextSpace(std::uint8_t* begin, std::uint8_t* end);
// A new temporary text of `length` characters (not yet written): raises
// error 16 when 20 exist, error 14 when the characters do not fit even
// after gathering. `length` must not be 0.
Text* NewTemporary(std::uint16_t length);
// The characters of a temporary that NewTemporary has just made, for its
// maker to write before handing it on: the one place where a text's
// characters are written through its descriptor.
inline std::uint8_t* WritableChars(Text* temporary) { return const_cast<std::uint8_t*>(temporary->chars); }
bool IsTemporary(const Text* text);
void Consume(Text* text);
// Forgets every temporary without looking at the text space (the report
// does this: the space may be what failed).
void DropTemporaries();
// Gathers the live texts at the bottom of the text space and gives the
// first byte after them; SetTextSpaceEnd moves the top (never below that).
// Given a `bottom` below the text space's, the space is first moved down
// to begin there (the bytes up to the old bottom become text space).
std::uint8_t* PackTexts(std::uint8_t* bottom = nullptr);
void SetTextSpaceEnd(std::uint8_t* end);
