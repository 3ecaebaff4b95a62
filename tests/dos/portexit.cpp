// PORTEXIT N: ends the machine through qemu's exit port (isa-debug-exit at
// F4h): qemu exits with (N << 1) | 1. The last command of a boot's
// AUTOEXEC.BAT, it carries a result out, for instance the ERRORLEVEL that
// the batch file tested. On a machine without the port it halts.
#include "tests/dos/helper.h"

using namespace helper;

void entry::StartUp() {
    Arguments args = ReadArguments();
    OutPort(0xF4, static_cast<std::uint8_t>(args.count ? ParseNumber(args.word[0]) : 0));
    for (;;) asm volatile("cli\n\thlt");
}
