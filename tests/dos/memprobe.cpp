// MEMPROBE [FILE]: the largest block DOS could allocate, in paragraphs,
// after this program has cut its own block back to what it uses. Written
// as a decimal number and a line end to FILE, or to MEMPROBE.TXT when the
// first argument is missing or a switch (as when it runs as COMSPEC with
// "/C ...").
#include "platform/dos/layout.h"
#include "tests/dos/helper.h"

using namespace helper;

void entry::StartUp() {
    Arguments args = ReadArguments();
    dos::ResizeProgramBlock(static_cast<std::uint16_t>((reinterpret_cast<std::uintptr_t>(__stack_top) + 15) / 16));
    Out r = Dos({.ax = 0x4800, .bx = 0xFFFF});
    std::uint16_t largest = r.carry ? r.bx : 0xFFFF;
    // Closed before the end: DOSBox-X can fail when a program ends with a file open.
    std::uint16_t handle = CreateOutput(args, "MEMPROBE.TXT");
    Output out(handle);
    out.Decimal(largest).Line();
    out.Flush();
    CloseFile(handle);
    Exit(0);
}
