// dos:: for the DOS build: interrupt 21h through the glove box.
#include "platform/dos/far.h"
#include "platform/dos/glovebox.h"
#include "platform/dos/layout.h"
#include "platform/services.h"
#include "platform/testing.h"
#include "platform/resident.h"

using namespace dosplat;

volatile std::uint8_t kav_disk_reset_active;

namespace {
// The segment after the program's memory block: the prefix's word at
// offset 2 until the program first resizes the block, then what the last
// successful resize made of it.
std::uint16_t blockEnd;
}  // namespace

KAV_RESIDENT std::uint16_t dosplat::BlockEnd() {
    if (blockEnd == 0) blockEnd = FarWord(OwnSegment(), PspBlockEnd);
    return blockEnd;
}

namespace dos {

KAV_RESIDENT Version GetVersion() {
    Out r = Dos({.ax = 0x3000});
    return {r.al(), r.ah()};
}

KAV_RESIDENT Date GetDate() {
    Out r = Dos({.ax = 0x2A00});
    return {r.cx, r.dh(), r.dl()};
}

KAV_RESIDENT ResizeResult ResizeProgramBlock(std::uint16_t paragraphs) {
    Out r = Dos({.ax = 0x4A00, .bx = paragraphs});  // es: the program's block
    if (r.carry) return {r.ax, r.bx};
    blockEnd = static_cast<std::uint16_t>(OwnSegment() + paragraphs);
    return {0, paragraphs};
}

KAV_RESIDENT FarPointer GetVector(std::uint8_t number) {
    std::uint16_t segment, offset;
    // 35h returns ES:BX and changes nothing else.
    asm volatile("pushw %%es\n\tcalll %P[entry]\n\tmovw %%es, %w[segment]\n\tpopw %%es"
                 : "=b"(offset), [segment] "=r"(segment)
                 : "a"(Join(0x35, number)), [entry] "i"(kav_int21_bare)
                 : "cc", "memory");
    return MakeFar(segment, offset);
}

KAV_RESIDENT void SetVector(std::uint8_t number, FarPointer value) {
    asm volatile("pushw %%ds\n\tmovw %w[segment], %%ds\n\tcalll %P[entry]\n\tpopw %%ds"
                 :
                 : "a"(Join(0x25, number)), "d"(FarOffset(value)), [segment] "r"(FarSegment(value)),
                   [entry] "i"(kav_int21)
                 : "cc", "memory");
}

KAV_RESIDENT std::uint8_t GetBreakCheck() {
    return Dos({.ax = 0x3300}).dl();
}

KAV_RESIDENT void SetBreakCheck(std::uint8_t on) {
    Dos({.ax = 0x3301, .dx = on});
}

// A handle DOS does not know gives 0: a file, so it counts as redirected.
KAV_RESIDENT std::uint16_t GetDeviceInfo(std::uint16_t handle) {
    Out r = Dos({.ax = 0x4400, .bx = handle});
    return r.carry ? 0 : r.dx;
}

KAV_RESIDENT void WriteHandle(std::uint16_t handle, const std::uint8_t* bytes, std::uint16_t count) {
    Dos({.ax = 0x4000, .bx = handle, .cx = count, .dx = Near(bytes)});
}

// DOS reads DL = FFh as a request for input: that one character cannot be
// written this way (the run-time code never sends it).
KAV_RESIDENT void DirectConsoleOutput(std::uint8_t character) {
    Dos({.ax = 0x0600, .dx = character});
}

KAV_RESIDENT std::uint8_t FlushAndReadKey() {
    return Dos({.ax = 0x0C07}).al();
}

// 29h returns a status in AL, DS:SI after the name and ES:DI as it was.
KAV_RESIDENT const std::uint8_t* ParseFileName(const std::uint8_t* text, std::uint8_t* fcb, std::uint8_t options) {
    std::uint16_t si = Near(text), di = Near(fcb), ax = Join(0x29, options);
    asm volatile("calll %P[entry]"
                 : "+S"(si), "+D"(di), "+a"(ax)
                 : [entry] "i"(kav_int21_bare)
                 : "cc", "memory");
    return text + static_cast<std::uint16_t>(si - Near(text));
}

KAV_RESIDENT std::uint16_t LoadAndExecute(FarPointer path, const ExecParameterBlock& block) {
    return kav_exec(path, Near(&block));
}

KAV_RESIDENT ChildEnd GetChildReturnCode() {
    Out r = Dos({.ax = 0x4D00});
    return {r.al(), r.ah()};
}

KAV_RESIDENT FarPointer FarAddressOf(const void* data) { return MakeFar(OwnSegment(), Near(data)); }

KAV_RESIDENT void DiskReset() {
    kav_disk_reset_active = 1;
    Dos({.ax = 0x0D00});
    kav_disk_reset_active = 0;
}

KAV_RESIDENT std::uint16_t GetExtendedError() {
    return Dos({.ax = 0x5900, .bx = 0}).ax;
}

#ifdef KAV_STACK_PROBE
// The stack-probe build of KAV.COM records how deep its stack went
// (platform/dos/usage.cpp); the test helpers have no record.
extern "C" [[gnu::weak]] void kav_record_stack_depth();
#endif

KAV_RESIDENT void Terminate(std::uint8_t returnCode) {
#ifdef KAV_STACK_PROBE
    if (kav_record_stack_depth) kav_record_stack_depth();
#endif
    Dos({.ax = Join(0x4C, returnCode)});
    __builtin_unreachable();
}

// Interrupt 20h wants CS = the program segment prefix, which a .COM has.
KAV_RESIDENT void OldTerminate() {
    Interrupt<kav_int20>({});
    __builtin_unreachable();
}

KAV_RESIDENT std::uint16_t EnvironmentSegment() { return FarWord(OwnSegment(), PspEnvironment); }

// DOS keeps an environment within 32 KB, closed by its empty entry; a scan
// stops at the segment's end in case a corrupt parent left it unclosed.
KAV_RESIDENT std::uint8_t EnvironmentByte(std::uint32_t offset) {
    return FarByte(EnvironmentSegment(), static_cast<std::uint16_t>(offset));
}

KAV_RESIDENT std::uint32_t EnvironmentEnd() { return 0x10000; }

KAV_RESIDENT FarPointer EnvironmentAddress(std::uint32_t offset) {
    return MakeFar(EnvironmentSegment(), static_cast<std::uint16_t>(offset));
}

}  // namespace dos
