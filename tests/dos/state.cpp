// STATE FILE: what a program must leave as it found it, one item a line:
//   NN SSSS:OOOO                     the 256 interrupt vectors
//   0512 SSSS:OOOO                   the four bytes at 0000:0512
//   break N                          Ctrl-Break checking (33h/00h)
//   mcb SSSS T OWNER SIZE            each block of DOS's memory chain: its
//                                    control paragraph, type (M or Z), owner
//                                    and size in paragraphs
// STATE's own block and its environment are in the chain as for every run.
#include "tests/dos/helper.h"

using namespace helper;

namespace {
// The first memory control paragraph: the word before DOS's list of lists
// (52h, ES:BX).
std::uint16_t FirstBlock() {
    std::uint16_t segment, offset;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es"
                 : "=b"(offset), "=r"(segment)
                 : "a"(0x5200)
                 : "cc", "memory");
    return FarWord(segment, static_cast<std::uint16_t>(offset - 2));
}
}  // namespace

void entry::StartUp() {
    Arguments args = ReadArguments();
    // Closed before the end: DOSBox-X can fail when a program ends with a file open.
    std::uint16_t handle = CreateOutput(args, "STATE.TXT");
    Output out(handle);
    for (unsigned v = 0; v < 256; ++v)
        out.Hex(v, 2).Char(' ').Far(FarDword(0, static_cast<std::uint16_t>(v * 4))).Line();
    out.Text("0512 ").Far(FarDword(0, 0x0512)).Line();
    out.Text("break ").Decimal(Dos({.ax = 0x3300}).dl()).Line();
    std::uint16_t block = FirstBlock();
    for (int n = 0; n < 200; ++n) {
        char type = static_cast<char>(FarByte(block, 0));
        std::uint16_t size = FarWord(block, 3);
        out.Text("mcb ").Hex(block, 4).Char(' ').Char(type).Char(' ').Hex(FarWord(block, 1), 4).Char(' ').Hex(size, 4).Line();
        if (type != 'M') break;
        block = static_cast<std::uint16_t>(block + size + 1);
    }
    out.Flush();
    CloseFile(handle);
    Exit(0);
}
