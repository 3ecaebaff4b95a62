// CYCLES FILE PROGRAM [ARGUMENTS]: runs PROGRAM (a full path) with the
// arguments as its command tail and writes to FILE the processor's time
// stamp counter's advance across the run, in decimal. In DOSBox with
// cputype=pentium_slow and fixed cycles, the counter is the emulated
// cycle count.
#include "platform/dos/layout.h"
#include "tests/dos/helper.h"

using namespace helper;

namespace {
std::uint64_t TimeStamp() {
    std::uint32_t low, high;
    asm volatile("rdtsc" : "=a"(low), "=d"(high));
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

std::uint8_t tail[128];
char path[80];
}  // namespace

void entry::StartUp() {
    Arguments args = ReadArguments();
    if (args.count < 2) Exit(1);
    dos::ResizeProgramBlock(static_cast<std::uint16_t>((reinterpret_cast<std::uintptr_t>(__stack_top) + 15) / 16));
    int n = 0;
    for (const char* s = args.word[1]; *s && n < 79; ++s) path[n++] = *s;
    path[n] = 0;
    std::uint8_t length = 0;
    for (int a = 2; a < args.count; ++a) {
        tail[1 + length++] = ' ';
        for (const char* s = args.word[a]; *s && length < 120; ++s) tail[1 + length++] = static_cast<std::uint8_t>(*s);
    }
    tail[0] = length;
    tail[1 + length] = '\r';
    static std::uint8_t fcb[16];
    dos::ExecParameterBlock block{0, dos::FarAddressOf(tail), dos::FarAddressOf(fcb), dos::FarAddressOf(fcb)};
    std::uint64_t before = TimeStamp();
    std::uint16_t error = dos::LoadAndExecute(dos::FarAddressOf(path), block);
    std::uint64_t after = TimeStamp();
    Output out(CreateFile(args.word[0]));
    if (error) out.Text("error ").Decimal(error).Line();
    else out.Decimal(static_cast<std::uint32_t>(after - before)).Line();
    out.Flush();
    Exit(0);
}
