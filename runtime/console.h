// Console output: the printed form of numbers on the screen or on
// redirected standard output, with the column, wrap and scrolling rules.
#pragma once
#include <cstdint>

#include "runtime/environment.h"
#include "runtime/number/numbers.h"
#include "runtime/text.h"

enum class OutputRoute : std::uint8_t { Screen, StandardOutput };

constexpr std::uint8_t StandardInputRedirected = 0x01;
constexpr std::uint8_t StandardOutputRedirected = 0x02;
extern std::uint8_t RedirectFlags;

// The display part of the take-over, and the redirection test that start-up
// makes after its memory set-up.
void InitConsole();
void SetRedirectFlags();

void PrintSingleLine(Single value);
void MakeRoom(std::uint16_t length);
void PutText(const Text& text);
void EndLine();
void ShowCursor();
void ResyncCursor();
void NextRow();
void RestoreConsole();

struct CursorPosition {
    std::uint8_t row;     // from 1
    std::uint8_t column;  // from 1; C + 1 while a wrap is pending
};
// The value of the "NO87=" entry at `value`, leading blanks skipped, written
// to standard output as it stands, with a line end; nothing when only
// blanks are left.
void WriteNo87Text(EnvironmentOffset value);

// Whether the screen was written this run: the end restores it only then.
bool ScreenUsed();
