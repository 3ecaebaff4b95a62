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
    "in software.\r\n";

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
