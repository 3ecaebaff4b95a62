// PICMASK BIT [FILE]: the timer line (IRQ0, bit 0 of the interrupt
// controller's mask at port 21h) masked (BIT 1) or unmasked (BIT 0), or
// left as it is (BIT -); then the whole mask written into FILE as
//   pic XX
#include "tests/dos/helper.h"

using namespace helper;

void entry::StartUp() {
    Arguments args = ReadArguments();
    if (args.count < 1) Exit(1);
    std::uint8_t mask = InPort(0x21);
    if (args.word[0][0] == '1') OutPort(0x21, mask | 1);
    if (args.word[0][0] == '0') OutPort(0x21, static_cast<std::uint8_t>(mask & ~1));
    if (args.count > 1) {
        std::uint16_t h = CreateFile(args.word[1]);
        if (h == 0xFFFF) Exit(2);
        Output out(h);
        out.Text("pic ").Hex(InPort(0x21), 2).Line();
        out.Flush();
        CloseFile(h);
    }
    Exit(0);
}
