// TICKTSR: a resident clock-tick program of the kind a DOS user has, and its
// remover, for the tests of what a command interpreter leaves behind.
//
//   TICKTSR I         hooks 1Ch with a handler that counts the ticks and
//                     chains on, and stays resident (31h) without its
//                     environment and handles
//   TICKTSR U         the resident copy that 1Ch points to unhooked (1Ch
//                     given back what it held before) and its memory freed;
//                     return code 1 when 1Ch does not point to one
//   TICKTSR T         U when 1Ch points to a resident copy, else I
//   TICKTSR Q FILE    what is resident, written into FILE:
//                       resident SSSS|none   the copy 1Ch points to
//                       ticks N              the ticks it counted while four
//                                            BIOS ticks passed
//   TICKTSR S         the interpreter named by TICKSHELL= runs "/C TICKTSR I"
//                     (a command line that loads the resident program),
//                     then the command line TICKTSR was given
//
// Run as a command interpreter ("/C ..."), it does what TICKTSR= in its
// environment names (I, U, T or S).
#include "platform/dos/layout.h"
#include "tests/dos/helper.h"
#include "tests/dos/resident.h"

using namespace resident;

extern "C" {
std::uint32_t ticktsr_previous;
std::uint16_t ticktsr_count;
std::uint32_t ticktsr_mark = 0x4B434954;  // "TICK": found again through 1Ch
void ticktsr_hook();
}

asm(R"(
	.pushsection .text.ticktsr_hook,"ax",@progbits
	.globl	ticktsr_hook
ticktsr_hook:
	incw	%cs:ticktsr_count
	ljmpw	*%cs:ticktsr_previous
	.popsection
)");

namespace {

constexpr std::uint8_t ClockTick = 0x1C;

std::uint16_t HookOffset() { return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&ticktsr_hook)); }

// 49h: the memory block at `segment` freed.
void FreeBlock(std::uint16_t segment) {
    std::uint16_t ax = 0x4900;
    asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tint $0x21\n\tpopw %%es"
                 : "+a"(ax)
                 : "r"(segment)
                 : "cc", "memory");
}

// The resident copy that 1Ch points to, or 0.
std::uint16_t Resident() {
    FarPointer v = dos::GetVector(ClockTick);
    std::uint16_t at = FarSegment(v);
    if (FarOffset(v) != HookOffset() || at == OwnSegment()) return 0;
    return FarDword(at, Offset(ticktsr_mark)) == ticktsr_mark ? at : 0;
}

[[noreturn]] void InstallTick() {
    ticktsr_previous = dos::GetVector(ClockTick);
    ticktsr_count = 0;
    // Its environment and its handles are not kept: a program that stays
    // resident keeps its open files, so it closes them.
    FreeBlock(FarWord(OwnSegment(), PspEnvironment));
    for (std::uint16_t handle = 0; handle < 5; ++handle) CloseFile(handle);
    dos::SetVector(ClockTick, MakeFar(OwnSegment(), HookOffset()));
    std::uint16_t paragraphs = static_cast<std::uint16_t>((reinterpret_cast<std::uintptr_t>(__stack_top) + 15) / 16);
    Dos({.ax = 0x3100, .dx = paragraphs});
    __builtin_unreachable();
}

[[noreturn]] void RemoveTick() {
    std::uint16_t at = Resident();
    if (!at) Exit(1);
    dos::SetVector(ClockTick, FarDword(at, Offset(ticktsr_previous)));
    FreeBlock(at);
    Exit(0);
}

// The environment's NAME= value, zero-terminated, into `out`.
void SettingText(const char* name, char* out, int size) {
    std::uint32_t at = 0;
    out[0] = 0;
    while (dos::EnvironmentByte(at)) {
        std::uint32_t i = 0;
        while (name[i] && dos::EnvironmentByte(at + i) == static_cast<std::uint8_t>(name[i])) ++i;
        if (!name[i]) {
            int n = 0;
            for (std::uint8_t c; n < size - 1 && (c = dos::EnvironmentByte(at + i + n)) != 0; ++n) out[n] = static_cast<char>(c);
            out[n] = 0;
            return;
        }
        while (dos::EnvironmentByte(at)) ++at;
        ++at;
    }
}

std::uint16_t Run(const char* program, std::uint8_t* tail) {
    static std::uint8_t fcb[2][16];
    dos::ExecParameterBlock block{0, dos::FarAddressOf(tail), dos::FarAddressOf(fcb[0]), dos::FarAddressOf(fcb[1])};
    return dos::LoadAndExecute(dos::FarAddressOf(program), block);
}

[[noreturn]] void Shell() {
    dos::ResizeProgramBlock(static_cast<std::uint16_t>((reinterpret_cast<std::uintptr_t>(__stack_top) + 15) / 16));
    static char shell[80];
    SettingText("TICKSHELL=", shell, sizeof shell);
    static std::uint8_t load[] = "\x0C/C TICKTSR I\r";
    if (Run(shell, load) != 0) Exit(3);
    // The command line this program was given, as it was given.
    static std::uint8_t tail[128];
    for (int i = 0; i < 128; ++i) tail[i] = FarByte(OwnSegment(), static_cast<std::uint16_t>(PspCommandTail + i));
    if (Run(shell, tail) != 0) Exit(3);
    Exit(0);
}

[[noreturn]] void Query(const char* file) {
    std::uint16_t h = CreateFile(file);
    if (h == 0xFFFF) Exit(2);
    Output out(h);
    std::uint16_t at = Resident();
    out.Text("resident ");
    if (at) out.Hex(at, 4);
    else out.Text("none");
    out.Line();
    if (at) {
        std::uint16_t first = FarWord(at, Offset(ticktsr_count));
        std::uint16_t start = FarWord(BiosData, 0x6C);
        for (std::uint32_t n = 0; n < 50000000 && static_cast<std::uint16_t>(FarWord(BiosData, 0x6C) - start) < 4; ++n) {
        }
        out.Text("ticks ").Decimal(static_cast<std::uint16_t>(FarWord(at, Offset(ticktsr_count)) - first)).Line();
    }
    out.Flush();
    CloseFile(h);
    Exit(0);
}

}  // namespace

void entry::StartUp() {
    Arguments args = ReadArguments();
    char mode = args.count > 0 ? args.word[0][0] : 0;
    if (mode == '/') {
        char setting[2];
        SettingText("TICKTSR=", setting, sizeof setting);
        mode = setting[0];
    }
    if (mode >= 'a') mode = static_cast<char>(mode - 32);
    if (mode == 'T') mode = Resident() ? 'U' : 'I';
    if (mode == 'I') InstallTick();
    if (mode == 'U') RemoveTick();
    if (mode == 'S') Shell();
    if (mode == 'Q' && args.count == 2) Query(args.word[1]);
    Exit(1);
}
