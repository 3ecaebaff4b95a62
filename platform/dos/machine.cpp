// machine:: for the DOS build: interrupt flag, timer line, low memory,
// handler vectors and the layout of the program's segment.
#include "platform/dos/far.h"
#include "platform/dos/glovebox.h"
#include "platform/dos/layout.h"
#include "platform/services.h"
#include "platform/resident.h"

using namespace dosplat;

namespace {
constexpr std::uint16_t MasterPicMask = 0x21;
constexpr std::uint8_t TimerLine = 0x01;
constexpr std::uint32_t SegmentBytes = 0x10000;

// The timer line's bit as MaskTimerInterrupt found it, given back by
// RestoreTimerInterrupt with the other lines as they are then.
std::uint8_t timerLineFound;

std::uint16_t CodeSegment() {
    std::uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

std::uint16_t CodeOffset(void (*code)()) { return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(code)); }
}  // namespace

namespace machine {

KAV_RESIDENT void DisableInterrupts() { asm volatile("cli" ::: "memory"); }
KAV_RESIDENT void EnableInterrupts() { asm volatile("sti" ::: "memory"); }

KAV_RESIDENT void MaskTimerInterrupt() {
    std::uint8_t mask = InPort(MasterPicMask);
    timerLineFound = mask & TimerLine;
    OutPort(MasterPicMask, mask | TimerLine);
}
KAV_RESIDENT void RestoreTimerInterrupt() {
    OutPort(MasterPicMask, static_cast<std::uint8_t>((InPort(MasterPicMask) & ~TimerLine) | timerLineFound));
}

KAV_RESIDENT FarPointer ReadLowMemoryDword(std::uint16_t offset) { return FarDword(0, offset); }
KAV_RESIDENT FarPointer ReadVectorTable(std::uint8_t number) { return FarDword(0, static_cast<std::uint16_t>(number * 4)); }
KAV_RESIDENT void WriteVectorTable(std::uint8_t number, FarPointer value) { SetFarDword(0, static_cast<std::uint16_t>(number * 4), value); }
KAV_RESIDENT void WriteLowMemoryDword(std::uint16_t offset, FarPointer value) { SetFarDword(0, offset, value); }

KAV_RESIDENT FarPointer HandlerVector(Handler handler) {
    void (*stub)() = kav_float_support_handler;
    switch (handler) {
    case Handler::DivideError: stub = kav_divide_handler; break;
    case Handler::Overflow: stub = kav_overflow_handler; break;
    case Handler::CriticalError: stub = kav_critical_error_handler; break;
    case Handler::CoprocessorFault: stub = kav_coprocessor_handler; break;
    case Handler::CtrlC: stub = kav_ctrl_c_handler; break;
    case Handler::FloatSupport: stub = kav_float_support_handler; break;
    }
    return MakeFar(CodeSegment(), CodeOffset(stub));
}

KAV_RESIDENT void PassOnNmi(FarPointer previous) { kav_nmi_previous = previous; }

// The room above the stack and the transient part reaches to the end of the
// 64 KB segment, or to the end of the memory block when DOS gave less than
// that.
KAV_RESIDENT DataRoom GetDataRoom() {
    std::uint32_t blockBytes = static_cast<std::uint32_t>(BlockEnd() - OwnSegment()) * 16;
    std::uint32_t limit = blockBytes < SegmentBytes ? blockBytes : SegmentBytes;
    return {__transient_end, reinterpret_cast<std::uint8_t*>(limit), __transient_start};
}

// Every byte below `address`, in whole paragraphs from the prefix on.
KAV_RESIDENT std::uint16_t ParagraphsUpTo(const void* address) {
    std::uint32_t offset = reinterpret_cast<std::uintptr_t>(address);
    return static_cast<std::uint16_t>((offset + 15) / 16);
}

KAV_RESIDENT std::uint16_t ParagraphsToTopOfMemory() {
    std::uint32_t paragraphs = 0x10000 - static_cast<std::uint32_t>(OwnSegment());
    return static_cast<std::uint16_t>(paragraphs > 0xFFFF ? 0xFFFF : paragraphs);
}

KAV_RESIDENT FarPointer LocateCode(const void* address) {
    return MakeFar(CodeSegment(), static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(address)));
}

}  // namespace machine
