// SCRSUM FILE: the display as a program leaves it, in a form that tells two
// states apart: the mode, the cursor of page 0 and a hash (FNV-1a) of each
// display memory (A000h, 64000 bytes; B800h, 32768 bytes):
//   mode MM
//   cursor ROW COLUMN shape SSSS
//   a000 XXXXXXXX
//   b800 XXXXXXXX
#include "tests/dos/helper.h"

using namespace helper;

namespace {
std::uint32_t Sum(std::uint16_t segment, std::uint16_t size) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::uint16_t i = 0; i < size; ++i) hash = (hash ^ FarByte(segment, i)) * 16777619u;
    return hash;
}
}  // namespace

void entry::StartUp() {
    Arguments args = ReadArguments();
    std::uint16_t h = CreateOutput(args, "SCRSUM.TXT");
    Output out(h);
    bios::VideoMode mode = bios::GetVideoMode();
    bios::CursorState cursor = bios::GetCursor(0);
    out.Text("mode ").Hex(mode.mode, 2).Line();
    out.Text("cursor ").Decimal(cursor.row).Char(' ').Decimal(cursor.column).Text(" shape ").Hex(cursor.shape, 4).Line();
    out.Text("a000 ").Hex(Sum(0xA000, 64000), 8).Line();
    out.Text("b800 ").Hex(Sum(0xB800, 32768), 8).Line();
    out.Flush();
    CloseFile(h);
    Exit(0);
}
