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
    Out r = Interrupt<kav_int21_get_vector>({.ax = Join(0x35, number)});
    return MakeFar(r.dx, r.bx);
}

// Not inlined: its callers are several, and each would grow more than the call costs.
KAV_RESIDENT [[gnu::noinline]] void SetVector(std::uint8_t number, FarPointer value) {
    Interrupt<kav_int21_set_vector>({.ax = Join(0x25, number), .bx = FarSegment(value), .dx = FarOffset(value)});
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

// 29h gives a status in AL, which no caller needs, and the position after
// the name.
KAV_RESIDENT const std::uint8_t* ParseFileName(const std::uint8_t* text, std::uint8_t* fcb, std::uint8_t options) {
    Out r = Interrupt<kav_int21_parse_name>({.ax = Join(0x29, options), .bx = Near(fcb), .dx = Near(text)});
    return text + static_cast<std::uint16_t>(r.dx - Near(text));
}

namespace {
constexpr std::uint16_t ErrorBadFormat = 11;

// Whether the zero-terminated name at `path` ends in ".COM" or ".EXE", in
// either case: DOS loads any other file as a .COM image and runs its text
// as code.
KAV_RESIDENT bool NamesProgram(FarPointer path) {
    std::uint16_t segment = FarSegment(path), at = FarOffset(path);
    std::uint32_t last = 0;  // the name's last four bytes, upper case
    for (std::uint8_t c; (c = FarByte(segment, at)) != 0; ++at)
        last = last << 8 | static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return last == ('.' << 24 | 'C' << 16 | 'O' << 8 | 'M') || last == ('.' << 24 | 'E' << 16 | 'X' << 8 | 'E');
}
}  // namespace

// A name that is no program is refused as DOS refuses a file of a bad
// format, before it is loaded.
KAV_RESIDENT std::uint16_t LoadAndExecute(FarPointer path, const ExecParameterBlock& block) {
    if (!NamesProgram(path)) return ErrorBadFormat;
    return kav_exec(path, Near(&block));
}

KAV_RESIDENT ChildEnd GetChildReturnCode() {
    Out r = Dos({.ax = 0x4D00});
    return {r.al()};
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
