// GFXFILL MODE ROW COLUMN: the display put in MODE (hexadecimal; bit 7 keeps
// the memory), every byte of its graphics memory written with a pattern
// (A000h for the EGA and VGA modes 0Dh and above, B800h for the CGA's 04h to
// 06h) and the cursor put at ROW, COLUMN (from 0) of page 0, for the
// program run after it. SCRSUM shows what is there afterwards.
#include "tests/dos/helper.h"

using namespace helper;

void entry::StartUp() {
    Arguments args = ReadArguments();
    if (args.count != 3) Exit(1);
    std::uint8_t mode = static_cast<std::uint8_t>(ParseHex(args.word[0]));
    bios::SetVideoMode(mode);
    mode &= 0x7F;
    std::uint16_t segment = mode >= 0x0D ? 0xA000 : 0xB800;
    std::uint16_t size = mode >= 0x0D ? 64000 : 16384;
    for (std::uint16_t i = 0; i < size; ++i) {
        std::uint8_t v = static_cast<std::uint8_t>(i * 7 + (i >> 8));
        asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                     : : "r"(segment), "r"(static_cast<std::uint32_t>(i)), "q"(v) : "memory");
    }
    bios::SetCursorPosition(0, static_cast<std::uint8_t>(ParseNumber(args.word[1])),
                            static_cast<std::uint8_t>(ParseNumber(args.word[2])));
    Exit(0);
}
