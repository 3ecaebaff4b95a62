// The DOS and BIOS services that the run-time code calls: the one seam between
// the core and a platform. Each build links exactly one implementation
// (platform/dos; platform/posix or platform/win, with platform/hosted;
// platform/sim).
//
// Every function here gives the result the run-time code relies on and
// nothing more; failures come back as DOS error codes, never as exceptions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fault_numbers.h"

// A real-mode far pointer: segment in the high word, offset in the low word.
// Interrupt vectors are held in this form on every platform.
using FarPointer = std::uint32_t;

constexpr FarPointer MakeFar(std::uint16_t segment, std::uint16_t offset) {
    return (static_cast<FarPointer>(segment) << 16) | offset;
}
constexpr std::uint16_t FarSegment(FarPointer p) { return static_cast<std::uint16_t>(p >> 16); }
constexpr std::uint16_t FarOffset(FarPointer p) { return static_cast<std::uint16_t>(p); }

namespace dos {

// DOS error codes. The run-time code tells apart the memory service's two
// (7 and 8) and takes every other as a failure; a platform also gives 2 when
// the program to load and execute is not there.
constexpr std::uint16_t ErrorFileNotFound = 2;
constexpr std::uint16_t ErrorArenaTrashed = 7;        // memory control blocks destroyed
constexpr std::uint16_t ErrorNotEnoughMemory = 8;

// 30h
struct Version {
    std::uint8_t major;
    std::uint8_t minor;
};
Version GetVersion();

// 2Ah. The weekday DOS reports is not used, so it is not passed on.
struct Date {
    std::uint16_t year;
    std::uint8_t month;
    std::uint8_t day;
};
Date GetDate();

// 4Ah on the program's own memory block. error 0 is success; with error 8
// `largest` is the largest size in paragraphs that DOS could give.
struct ResizeResult {
    std::uint16_t error;
    std::uint16_t largest;
};
ResizeResult ResizeProgramBlock(std::uint16_t paragraphs);

// 35h / 25h.
FarPointer GetVector(std::uint8_t number);
void SetVector(std::uint8_t number, FarPointer value);

// 33h 00h / 01h: Ctrl-Break checking, 0 off, 1 on.
std::uint8_t GetBreakCheck();
void SetBreakCheck(std::uint8_t on);

// 44h 00h: the device information word (DX) of a handle.
constexpr std::uint16_t DeviceIsCharacter = 0x0080;  // clear: a file
constexpr std::uint16_t DeviceIsConsoleIn = 0x0001;
constexpr std::uint16_t DeviceIsConsoleOut = 0x0002;
std::uint16_t GetDeviceInfo(std::uint16_t handle);

// 40h. The count written is not looked at by any caller.
void WriteHandle(std::uint16_t handle, const std::uint8_t* bytes, std::uint16_t count);

// 06h: one character to standard output, no Ctrl-C test.
void DirectConsoleOutput(std::uint8_t character);

// 0Ch with 07h: type-ahead emptied, then one key read without echo.
std::uint8_t FlushAndReadKey();

// 29h: parses one file name at `text` into the 16 bytes of `fcb` (a
// program-data address) and gives the position after the name.
constexpr std::uint8_t ParseSkipSeparators = 0x01;
const std::uint8_t* ParseFileName(const std::uint8_t* text, std::uint8_t* fcb, std::uint8_t options);

// The load-and-execute parameter block, laid out as DOS reads it.
struct [[gnu::packed]] ExecParameterBlock {
    std::uint16_t environment;
    FarPointer commandTail;
    FarPointer firstFcb;
    FarPointer secondFcb;
};
static_assert(sizeof(ExecParameterBlock) == 14);

// 4Bh 00h: runs the program at `path` (zero-terminated, in the
// environment block or in program data) and returns once it has ended.
// Gives 0, or the DOS error code when it could not be started.
std::uint16_t LoadAndExecute(FarPointer path, const ExecParameterBlock& block);

// 4Dh: the return code of the program that load-and-execute ran last (the
// way it ended, in AH, is not read). A host gives 128 + n for a program a
// signal n ended.
struct ChildEnd {
    std::uint8_t returnCode;
};
ChildEnd GetChildReturnCode();

// The far address of a byte of program data, as DOS is given it.
FarPointer FarAddressOf(const void* data);

// 0Dh
void DiskReset();

// 59h (version 3 or later): the extended error code of the last failure.
std::uint16_t GetExtendedError();

// 4Ch and interrupt 20h.
[[noreturn]] void Terminate(std::uint8_t returnCode);
[[noreturn]] void OldTerminate();

// The bytes of the program's environment block as DOS gave it. The block
// is NAME=value entries, each ended by a zero, closed by an empty entry.
// Offsets are 32 bits wide: a host's environment can be larger than a
// segment; a byte past the end of the block reads as 0.
std::uint8_t EnvironmentByte(std::uint32_t offset);
// The first offset past the room the block may fill: on DOS the end of its
// segment (an offset past it would wrap to the block's start); on a host the
// end of its bytes. A scan stops there.
std::uint32_t EnvironmentEnd();
// The far address of the block's byte at `offset`, as load-and-execute is given it.
FarPointer EnvironmentAddress(std::uint32_t offset);

}  // namespace dos

namespace bios {

// 10h 0Fh; the columns as the BIOS data area holds them.
struct VideoMode {
    std::uint8_t mode;
    std::uint8_t columns;
    std::uint8_t page;
};
VideoMode GetVideoMode();
// 10h 00h, only for a display that had to be set up
void SetVideoMode(std::uint8_t mode);

// Whether the display shows text in `mode` (as 0Fh reports it): the mode
// number where it says so, else what the adapter itself says.
bool ShowsText(std::uint8_t mode);

// Rows on screen minus one, as the EGA/VGA BIOS keeps it in its data area
// (and reports it through 10h 11h/30h); 0 when the adapter keeps none
// (then 25 rows are assumed).
std::uint8_t GetLastRow();

// 10h 03h / 02h / 01h. Rows and columns counted from 0 here, as the BIOS
// counts them. A shape is start line in the high byte, end line in the low;
// bit 5 of the start line set hides the cursor.
struct CursorState {
    std::uint8_t row;
    std::uint8_t column;
    std::uint16_t shape;
};
CursorState GetCursor(std::uint8_t page);
void SetCursorPosition(std::uint8_t page, std::uint8_t row, std::uint8_t column);
void SetCursorShape(std::uint16_t shape);
constexpr std::uint16_t CursorHidden = 0x2000;

// 10h 06h: scrolls the window (rows and columns from 0, inclusive) up by
// `lines`, filling with blanks in `attribute`.
void ScrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
              std::uint8_t bottom, std::uint8_t right);

// The text display memory of the active page: `count` characters written
// into consecutive cells of `row` from `column` (from 0) with `attribute`.
void WriteCells(std::uint8_t row, std::uint8_t column, const std::uint8_t* characters,
                std::uint16_t count, std::uint8_t attribute);

// 11h and the equipment word in the BIOS data area (bits 4-5: the display).
constexpr std::uint16_t EquipmentCoprocessor = 0x0002;
std::uint16_t GetEquipmentWord();
void SetEquipmentWord(std::uint16_t word);

}  // namespace bios

namespace machine {

// Interrupt flag and the timer line of the interrupt controller. The line
// is masked for a while and then given back as it was found: another
// program may have masked it, and it stays masked then.
void DisableInterrupts();
void EnableInterrupts();
void MaskTimerInterrupt();
void RestoreTimerInterrupt();

// The four bytes at absolute address 0000:0512, where the clock-tick vector's
// start-up value is kept.
FarPointer ReadLowMemoryDword(std::uint16_t offset);
void WriteLowMemoryDword(std::uint16_t offset, FarPointer value);

// The interrupt vectors that the run-time code takes over, gives back or
// keeps values in, as the PC numbers them: the one list of them.
constexpr std::uint8_t DivideVector = 0x00;
constexpr std::uint8_t CoprocessorVector = 0x02;     // the non-maskable interrupt
constexpr std::uint8_t OverflowVector = 0x04;
constexpr std::uint8_t TimerVector = 0x08;
constexpr std::uint8_t KeyboardVector = 0x09;
constexpr std::uint8_t ClockTickVector = 0x1C;
constexpr std::uint8_t CtrlCVector = 0x23;
constexpr std::uint8_t CriticalErrorVector = 0x24;
constexpr std::uint8_t FirstFloatVector = 0x34;      // 34h to 3Dh: the floating-point support
constexpr std::uint8_t LastFloatVector = 0x3E;
constexpr std::uint8_t SpareKeyboardVector = 0xEF;   // EFh, F0h: where the start-up values
constexpr std::uint8_t SpareTimerVector = 0xF0;      // of the keyboard and timer vectors are kept

// The handlers the run-time code installs, as vector values.
enum class Handler : std::uint8_t {
    DivideError,      // 00h
    Overflow,         // 04h
    CriticalError,    // 24h
    CoprocessorFault, // 02h
    CtrlC,            // 23h
    FloatSupport,     // 34h to 3Dh
};
FarPointer HandlerVector(Handler handler);
// Where the coprocessor-error handler (02h) passes on a non-maskable
// interrupt that is not the coprocessor's (a parity or I/O check): the
// vector's value before the program's.
void PassOnNmi(FarPointer previous);

// The text space: the room for texts that the data segment has above the
// stack, as a range of program data. `end` may move: the run-time code
// shrinks and grows it with the memory block.
struct DataRoom {
    std::uint8_t* begin;   // first byte above the stack (and the transient code)
    std::uint8_t* limit;   // the 64 KB limit of the data segment
    // Code between the stack and `begin` that runs only before a child: the
    // texts may be packed down onto it when the child is to run (nullptr:
    // there is none).
    std::uint8_t* transient = nullptr;
};
DataRoom GetDataRoom();
// Paragraphs of the memory block that hold every byte below `address` in
// program data (the block starts with the program segment prefix).
std::uint16_t ParagraphsUpTo(const void* address);
// Paragraphs from the program segment prefix to the top of the 1 MB space.
std::uint16_t ParagraphsToTopOfMemory();

// The program's own call site for error locations: segment and offset on
// DOS, an offset into the executable's image elsewhere.
FarPointer LocateCode(const void* address);

// The floating-point unit (x87 on DOS, the CPU's SSE state or its stand-in on a host),
// called only when there is one: its control word as it stands, and the
// unit initialised (every flag cleared, every register emptied) with a
// control word loaded. Traps follow the control word's masks.
std::uint16_t GetFloatControl();
void InitFloatUnit(std::uint16_t controlWord);
// The vector table itself, read and written without DOS (interrupts held
// off by the caller). For the Ctrl-C vector: DOS may notice a Ctrl-C at
// any call above 0Ch and issue INT 23h there, so the program's handler is
// in place before its first DOS call, and again before its first after a
// child.
FarPointer ReadVectorTable(std::uint8_t number);
void WriteVectorTable(std::uint8_t number, FarPointer value);

// Whether a unit answers the standard probe (FNINIT, then the status and
// control words read back), asked only when the equipment word claims one:
// a wrong claim would otherwise leave every comparison false. The control
// word is left as it was.
bool FindFloatUnit();

}  // namespace machine

// The hardware path of the number types: the coprocessor on DOS, the host
// CPU elsewhere. Bit patterns in and out; faults follow the control word.
namespace fpu {
std::uint32_t SingleAdd(std::uint32_t a, std::uint32_t b);
bool SingleEqual(std::uint32_t a, std::uint32_t b);
std::int32_t SingleToInt32(std::uint32_t a);     // rounding to nearest, ties to even
std::uint32_t Int32ToSingle(std::int32_t a);
std::uint64_t SingleToDouble(std::uint32_t a);
std::uint32_t DoubleToSingle(std::uint64_t a);
}  // namespace fpu

// Entries of the run-time code that a platform enters from outside a call:
// the program's start and the handlers it installed.
namespace entry {
// The numbers are platform/fault_numbers.h's.
enum class Fault : std::uint8_t {
    DivideError = KAV_FAULT_DIVIDE_ERROR,                // divide fault (vector 00h)
    Overflow = KAV_FAULT_OVERFLOW,                       // overflow trap (vector 04h)
    FloatInvalid = KAV_FAULT_FLOAT_INVALID,              // floating-point invalid operation
    FloatDivideByZero = KAV_FAULT_FLOAT_DIVIDE_BY_ZERO,  // floating-point division by zero
    FloatOverflow = KAV_FAULT_FLOAT_OVERFLOW,            // floating-point overflow
};
// The ways in from outside. Their names are C names: the DOS build's
// assembly (platform/dos/startup.S, handlers.S) calls them by these.
extern "C" {
[[noreturn]] void StartUp();
// `location` is the interrupted instruction, in the form machine::LocateCode gives.
[[noreturn]] void FaultTaken(Fault fault, FarPointer location);
// Interrupt 24h: the error code (low byte of DI), whether DOS flagged a
// non-disk failure (bit 7 of AH) and the failing device's attribute word.
[[noreturn]] void CriticalErrorTaken(std::uint8_t errorCode, bool notDisk, std::uint16_t deviceAttribute);
// Ctrl-C (interrupt 23h on DOS, SIGINT/SIGTERM/SIGHUP on a host) while the
// program itself runs: everything given back, then the end.
[[noreturn]] void BreakTaken(std::uint8_t returnCode);
}  // extern "C"
}  // namespace entry
