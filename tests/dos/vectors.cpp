// VECTORS FILE: the 256 interrupt vectors, read from the table at 0000:0000,
// and the four bytes at 0000:0512, one per line:
//   NN SSSS:OOOO
//   0512 SSSS:OOOO
#include "tests/dos/helper.h"

using namespace helper;

void entry::StartUp() {
    Arguments args = ReadArguments();
    // Closed before the end: DOSBox-X can fail when a program ends with a file open.
    std::uint16_t handle = CreateOutput(args, "VECTORS.TXT");
    Output out(handle);
    for (unsigned v = 0; v < 256; ++v)
        out.Hex(v, 2).Char(' ').Far(FarDword(0, static_cast<std::uint16_t>(v * 4))).Line();
    out.Text("0512 ").Far(FarDword(0, 0x0512)).Line();
    out.Flush();
    CloseFile(handle);
    Exit(0);
}
