// KAV /?: a short usage in the DOS manner, and the end with 0 before the
// program has started. Entered from the start-up code of KAV.COM only (the
// test helper programs share that code and take arguments of their own).
#include "platform/dos/far.h"
#include "platform/dos/glovebox.h"
#include "platform/services.h"

namespace {

const char Usage[] =
    "Copies the day's batch file over TODAY.BAT.\r\n"
    "\r\n"
    "KAV [/?]\r\n"
    "\r\n"
    "Shows the day's number, 0 for Sunday to 6 for Saturday, and has the command\r\n"
    "interpreter (COMSPEC) copy that day's file, SUN.BAT to SAT.BAT, over\r\n"
    "TODAY.BAT in the current directory. With NO87 set, floating point is done\r\n"
    "in software.\r\n"
    "\r\n"
    "KAV version " KAV_VERSION "\r\n";

bool Blank(std::uint8_t c) { return c == ' ' || c == '\t'; }

}  // namespace

// Returns unless the command tail (prefix offset 80h: its length, then the
// text) starts with "/?" as a word of its own.
extern "C" void kav_answer_usage() {
    using namespace dosplat;
    std::uint16_t psp = OwnSegment();
    std::uint16_t at = PspCommandTail + 1;
    std::uint16_t end = static_cast<std::uint16_t>(at + FarByte(psp, PspCommandTail));
    while (at < end && Blank(FarByte(psp, at))) ++at;
    if (end - at < 2 || FarByte(psp, at) != '/' || FarByte(psp, static_cast<std::uint16_t>(at + 1)) != '?') return;
    at = static_cast<std::uint16_t>(at + 2);
    if (at < end && !Blank(FarByte(psp, at)) && FarByte(psp, at) != '\r') return;
    // Below version 2 there are no handles: the program's own start ends it.
    if (dos::GetVersion().major < 2) return;
    dos::WriteHandle(1, reinterpret_cast<const std::uint8_t*>(Usage), sizeof Usage - 1);
    dos::Terminate(0);
}

#ifdef KAV_STACK_PROBE
#include "platform/dos/layout.h"
#include "platform/resident.h"

extern "C" std::uint8_t __packed[];

// The stack-probe build: the entry paints the stack's place above itself
// with A5h; at each end the depth reached (bytes below the stack's top
// that no longer hold the paint) is added as a line to C:\KAVSTACK.TXT.
extern "C" KAV_RESIDENT void kav_record_stack_depth() {
    using namespace dosplat;
    const std::uint8_t* p = __packed;
    while (p < __stack_top && *p == 0xA5) ++p;
    std::uint16_t depth = static_cast<std::uint16_t>(__stack_top - p);
    char line[8];
    int n = 0;
    char digits[6];
    int d = 0;
    do {
        digits[d++] = static_cast<char>('0' + depth % 10);
        depth = static_cast<std::uint16_t>(depth / 10);
    } while (depth);
    if (p == __packed) line[n++] = '>';
    while (d) line[n++] = digits[--d];
    line[n++] = '\r';
    line[n++] = '\n';
    const char* name = "C:\\KAVSTACK.TXT";
    Out r = Dos({.ax = 0x3D01, .dx = Near(name)});
    if (r.carry) r = Dos({.ax = 0x3C00, .cx = 0, .dx = Near(name)});
    if (r.carry) return;
    std::uint16_t handle = r.ax;
    Dos({.ax = 0x4202, .bx = handle, .cx = 0, .dx = 0});
    Dos({.ax = 0x4000, .bx = handle, .cx = static_cast<std::uint16_t>(n), .dx = Near(line)});
    Dos({.ax = 0x3E00, .bx = handle});
}
#endif
