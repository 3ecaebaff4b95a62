// The VT100/ANSI sequences the program writes to a terminal, spelled once.
#pragma once
#include <array>
#include <cstddef>

namespace sequences {

inline constexpr char Introducer[] = "\x1b[";   // CSI: the start of a control sequence
inline constexpr char SaveCursor[] = "\x1b" "7";   // DECSC
inline constexpr char RestoreCursor[] = "\x1b" "8";  // DECRC
inline constexpr char ResetRegion[] = "\x1b[r";  // DECSTBM over the whole screen (it homes the cursor)
inline constexpr char ShowCursor[] = "\x1b[?25h";
inline constexpr char HideCursor[] = "\x1b[?25l";
inline constexpr char DefaultColours[] = "\x1b[0m";
inline constexpr char AskCursor[] = "\x1b[6n";      // DSR: the cursor position report
inline constexpr char FarCorner[] = "\x1b[9999;9999H";

// Sequences joined into one, for a single write(2); the result ends with a NUL.
template <std::size_t... N>
constexpr std::array<char, (N + ...) - sizeof...(N) + 1> Join(const char (&... parts)[N]) {
    std::array<char, (N + ...) - sizeof...(N) + 1> out{};
    std::size_t at = 0;
    auto put = [&](const char* part, std::size_t n) {
        for (std::size_t i = 0; i + 1 < n; ++i) out[at++] = part[i];
    };
    (put(parts, N), ...);
    return out;
}

}  // namespace sequences
