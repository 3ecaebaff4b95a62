// FPUCW [SET CCCC]: appends the x87 control word, as FNSTCW stores it, to
// FPUCW.TXT as a line "cw CCCC". With SET, the unit is first initialised and
// given the control word CCCC (hexadecimal). Run as the command interpreter
// (with a "/C ..." tail) it only appends.
#include "tests/dos/helper.h"

using namespace helper;

namespace {

// 3Dh for writing, else 3Ch; then 42h to the end. 0xFFFF when DOS refuses.
std::uint16_t OpenForAppend(const char* name) {
    dosplat::Out r = Dos({.ax = 0x3D01, .dx = Near(name)});
    if (r.carry) return CreateFile(name);
    std::uint16_t handle = r.ax;
    return Dos({.ax = 0x4202, .bx = handle, .cx = 0, .dx = 0}).carry ? 0xFFFF : handle;
}

}  // namespace

void entry::StartUp() {
    Arguments args = ReadArguments();
    if (args.count == 2 && Same(args.word[0], "set")) machine::InitFloatUnit(ParseHex(args.word[1]));
    std::uint16_t h = OpenForAppend("FPUCW.TXT");
    if (h == 0xFFFF) Exit(2);
    Output out(h);
    out.Text("cw ").Hex(machine::GetFloatControl(), 4).Line();
    out.Flush();
    Exit(0);
}
