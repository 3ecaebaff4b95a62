// The code page 437 glyphs of the hosted display against the C library's own
// CP437 converter (iconv), for the printable ASCII bytes and 80h to FFh. The
// converter maps 00h-1Fh and 7Fh to the controls, not to the glyphs a PC's
// screen draws; those are checked against the glyphs as drawn.
#include "platform/hosted/display.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>

namespace {

// The code point iconv gives for one CP437 byte.
std::uint32_t Converted(iconv_t cd, std::uint8_t byte) {
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4];
    char* from = in;
    char* to = reinterpret_cast<char*>(out);
    std::size_t left = 1, room = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &from, &left, &to, &room) == static_cast<std::size_t>(-1) || left != 0 || room != 0)
        return 0xFFFFFFFF;
    // UTF-32LE, whatever the host's byte order.
    return static_cast<std::uint32_t>(out[0] | out[1] << 8 | out[2] << 16) | static_cast<std::uint32_t>(out[3]) << 24;
}

TEST(GlyphOracle, MatchesTheLibraryConverter) {
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "no CP437 converter in this C library";
    for (unsigned byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F) continue;
        EXPECT_EQ(hosted::Glyph(static_cast<std::uint8_t>(byte)), Converted(cd, static_cast<std::uint8_t>(byte)))
            << std::hex << "byte " << byte;
    }
    iconv_close(cd);
}

// The controls as the screen draws them: a blank for 0, the faces, suits,
// notes and arrows after it, the house at 7Fh.
TEST(GlyphOracle, ControlsAreDrawn) {
    const char* drawn[] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
                           "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
    iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    auto codePoint = [&](const char* text) {
        std::uint32_t out = 0;
        char* from = const_cast<char*>(text);
        char* to = reinterpret_cast<char*>(&out);
        std::size_t left = std::char_traits<char>::length(text), room = sizeof out;
        iconv(cd, &from, &left, &to, &room);
        return out;
    };
    for (unsigned byte = 0; byte < 0x20; ++byte)
        EXPECT_EQ(hosted::Glyph(static_cast<std::uint8_t>(byte)), codePoint(drawn[byte])) << "byte " << byte;
    EXPECT_EQ(hosted::Glyph(0x7F), codePoint("⌂"));
    iconv_close(cd);
}

}  // namespace
