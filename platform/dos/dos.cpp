// dos:: for the DOS build: interrupt 21h through the glove box.
#include "platform/dos/far.h"
#include "platform/dos/glovebox.h"
#include "platform/dos/layout.h"
#include "platform/services.h"

using namespace dosplat;

volatile std::uint8_t kav_disk_reset_active;

namespace {
// The segment after the program's memory block: the prefix's word at
// offset 2 until the program first resizes the block, then what the last
// successful resize made of it.
std::uint16_t blockEnd;
}  // namespace

std::uint16_t dosplat::BlockEnd() {
    if (blockEnd == 0) blockEnd = FarWord(OwnSegment(), PspBlockEnd);
    return blockEnd;
}

namespace dos {

Version GetVersion() {
    Registers r = NewRegisters();
    r.ax = 0x3000;
    Dos(r);
    return {r.al(), r.ah()};
}

Date GetDate() {
    Registers r = NewRegisters();
    r.ax = 0x2A00;
    Dos(r);
    return {r.cx, r.dh(), r.dl()};
}

ResizeResult ResizeProgramBlock(std::uint16_t paragraphs) {
    Registers r = NewRegisters();
    r.ax = 0x4A00;
    r.bx = paragraphs;
    r.es = OwnSegment();
    Dos(r);
    if (r.carry()) return {r.ax, r.bx};
    blockEnd = static_cast<std::uint16_t>(OwnSegment() + paragraphs);
    return {0, paragraphs};
}

FarPointer GetVector(std::uint8_t number) {
    Registers r = NewRegisters();
    r.ax = Join(0x35, number);
    Dos(r);
    return MakeFar(r.es, r.bx);
}

void SetVector(std::uint8_t number, FarPointer value) {
    Registers r = NewRegisters();
    r.ax = Join(0x25, number);
    r.ds = FarSegment(value);
    r.dx = FarOffset(value);
    Dos(r);
}

std::uint8_t GetBreakCheck() {
    Registers r = NewRegisters();
    r.ax = 0x3300;
    return Dos(r).dl();
}

void SetBreakCheck(std::uint8_t on) {
    Registers r = NewRegisters();
    r.ax = 0x3301;
    r.dx = on;
    Dos(r);
}

// A handle DOS does not know gives 0: a file, so it counts as redirected.
std::uint16_t GetDeviceInfo(std::uint16_t handle) {
    Registers r = NewRegisters();
    r.ax = 0x4400;
    r.bx = handle;
    Dos(r);
    return r.carry() ? 0 : r.dx;
}

void WriteHandle(std::uint16_t handle, const std::uint8_t* bytes, std::uint16_t count) {
    Registers r = NewRegisters();
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = count;
    r.dx = Near(bytes);
    Dos(r);
}

// DOS reads DL = FFh as a request for input: that one character cannot be
// written this way (the run-time code never sends it).
void DirectConsoleOutput(std::uint8_t character) {
    Registers r = NewRegisters();
    r.ax = 0x0600;
    r.dx = character;
    Dos(r);
}

std::uint8_t FlushAndReadKey() {
    Registers r = NewRegisters();
    r.ax = 0x0C07;
    return Dos(r).al();
}

const std::uint8_t* ParseFileName(const std::uint8_t* text, std::uint8_t* fcb, std::uint8_t options) {
    Registers r = NewRegisters();
    r.ax = Join(0x29, options);
    r.si = Near(text);
    r.di = Near(fcb);
    Dos(r);
    return text + static_cast<std::uint16_t>(r.si - Near(text));
}

std::uint16_t LoadAndExecute(FarPointer path, const ExecParameterBlock& block) {
    return kav_exec(path, Near(&block));
}

FarPointer FarAddressOf(const void* data) { return MakeFar(OwnSegment(), Near(data)); }

void DiskReset() {
    kav_disk_reset_active = 1;
    Registers r = NewRegisters();
    r.ax = 0x0D00;
    Dos(r);
    kav_disk_reset_active = 0;
}

std::uint16_t GetExtendedError() {
    Registers r = NewRegisters();
    r.ax = 0x5900;
    r.bx = 0;
    return Dos(r).ax;
}

void Terminate(std::uint8_t returnCode) {
    Registers r = NewRegisters();
    r.ax = Join(0x4C, returnCode);
    Dos(r);
    __builtin_unreachable();
}

// Interrupt 20h wants CS = the program segment prefix, which a .COM has.
void OldTerminate() {
    Registers r = NewRegisters();
    Call(0x20, r);
    __builtin_unreachable();
}

std::uint16_t EnvironmentSegment() { return FarWord(OwnSegment(), PspEnvironment); }

// DOS keeps an environment within 32 KB, closed by its empty entry, so every
// offset a scan reaches lies in the one segment.
std::uint8_t EnvironmentByte(std::uint32_t offset) {
    return FarByte(EnvironmentSegment(), static_cast<std::uint16_t>(offset));
}

FarPointer EnvironmentAddress(std::uint32_t offset) {
    return MakeFar(EnvironmentSegment(), static_cast<std::uint16_t>(offset));
}

}  // namespace dos
