// A hosted program's stand-ins for the PC's memory: a notional DOS memory
// block in a 640 KB space, the data segment's room above the stack as a
// static array, the BIOS data area, the handlers' entries as vector values.
#include "platform/hosted/hosted.h"

namespace {

// The block starts with the program segment prefix, followed by the
// program's fixed part (prefix, code, data and stack: 8 KB notionally), and
// then the data room up to the 64 KB limit of the data segment.
constexpr std::uint16_t FixedParagraphs = 0x0200;
constexpr std::size_t DataRoomBytes = 0x10000 - FixedParagraphs * 16u;
constexpr std::uint16_t LargestBlock = hosted::TopOf640K - hosted::PrefixSegment;

alignas(16) std::uint8_t dataRoom[DataRoomBytes];

// The BIOS data area and the bytes after it, 0000:0400 to 0000:05FF.
constexpr std::uint16_t LowMemoryStart = 0x0400;
std::uint8_t lowMemory[0x200];

}  // namespace

namespace dos {

// DOS gives a starting program all it has; any size up to that is granted.
ResizeResult ResizeProgramBlock(std::uint16_t paragraphs) {
    if (paragraphs > LargestBlock) {
        hosted::SetExtendedError(ErrorNotEnoughMemory);
        return {ErrorNotEnoughMemory, LargestBlock};
    }
    return {0, 0};
}

}  // namespace dos

namespace machine {

DataRoom GetDataRoom() { return {dataRoom, dataRoom + sizeof dataRoom}; }

// Every byte below `address` in whole paragraphs, from the prefix on.
std::uint16_t ParagraphsUpTo(const void* address) {
    const std::uint8_t* p = static_cast<const std::uint8_t*>(address);
    std::size_t offset = p <= dataRoom ? 0 : p >= dataRoom + sizeof dataRoom ? sizeof dataRoom : static_cast<std::size_t>(p - dataRoom);
    return static_cast<std::uint16_t>(FixedParagraphs + (offset + 15) / 16);
}

std::uint16_t ParagraphsToTopOfMemory() { return static_cast<std::uint16_t>(0x10000 - hosted::PrefixSegment); }

FarPointer ReadLowMemoryDword(std::uint16_t offset) {
    if (offset < LowMemoryStart || offset > LowMemoryStart + sizeof lowMemory - 4) return 0;
    const std::uint8_t* p = lowMemory + (offset - LowMemoryStart);
    return static_cast<FarPointer>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<FarPointer>(p[3]) << 24;
}

void WriteLowMemoryDword(std::uint16_t offset, FarPointer value) {
    if (offset < LowMemoryStart || offset > LowMemoryStart + sizeof lowMemory - 4) return;
    std::uint8_t* p = lowMemory + (offset - LowMemoryStart);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Notional entries, one per handler: no vector value a program found names one.
FarPointer HandlerVector(Handler handler) {
    return MakeFar(hosted::HandlerSegment, static_cast<std::uint16_t>(0x10 * (static_cast<int>(handler) + 1)));
}

// No non-maskable interrupts reach a hosted program.
void PassOnNmi(FarPointer) {}

}  // namespace machine
