// bios:: for the DOS build: the video service (interrupt 10h), the
// equipment word, and the text display memory written directly.
#include "platform/dos/far.h"
#include "platform/dos/glovebox.h"
#include "platform/services.h"
#include "platform/resident.h"

using namespace dosplat;

namespace {

constexpr std::uint16_t ColourText = 0xB800;
constexpr std::uint16_t MonochromeText = 0xB000;
constexpr std::uint16_t CgaStatusPort = 0x3DA;
constexpr std::uint8_t HorizontalRetrace = 0x01;
constexpr std::uint16_t MonochromeCrtc = 0x3B4;
constexpr std::uint16_t GraphicsIndexPort = 0x3CE;
constexpr std::uint16_t GraphicsDataPort = 0x3CF;
constexpr std::uint8_t GraphicsMiscellaneous = 0x06;
constexpr std::uint8_t GraphicsModeBit = 0x01;  // set: all points addressable
constexpr std::uint8_t VgaDisplayCode = 0x1A;

// 0 not yet asked, 1 an EGA or better answers, 2 no EGA/VGA BIOS.
std::uint8_t adapter;

KAV_RESIDENT bool EgaOrBetter() {
    if (adapter == 0) adapter = Video({.ax = 0x1200, .bx = 0x0010}).bl() == 0x10 ? 2 : 1;
    return adapter == 1;
}

// A CGA shows "snow" when its memory is written outside the horizontal
// retrace. It is the adapter that answers neither as an EGA nor as a VGA
// (10h 12h/10h leaves BL alone) while a colour text mode is set.
bool WritesInRetrace() { return !EgaOrBetter() && FarByte(BiosData, BiosVideoMode) <= 3; }

// 10h 1Ah/00h answers only on a VGA (or better), whose registers can be read back.
bool IsVga() { return Video({.ax = 0x1A00}).al() == VgaDisplayCode; }

// The VGA graphics controller's miscellaneous register: bit 0 clear in a
// text mode. Its index register is given back as it was found.
bool VgaShowsText() {
    std::uint16_t flags;
    asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags));
    std::uint8_t index = InPort(GraphicsIndexPort);
    OutPort(GraphicsIndexPort, GraphicsMiscellaneous);
    std::uint8_t misc = InPort(GraphicsDataPort);
    OutPort(GraphicsIndexPort, index);
    asm volatile("pushw %0\n\tpopfw" : : "r"(flags) : "cc");
    return !(misc & GraphicsModeBit);
}

// The text display memory: B000h behind a monochrome adapter's CRT
// controller, B800h behind a colour one's, whatever the mode number.
KAV_RESIDENT std::uint16_t TextSegment() {
    return FarWord(BiosData, BiosCrtcPort) == MonochromeCrtc ? MonochromeText : ColourText;
}

// One cell written once the adapter has entered a horizontal retrace,
// with interrupts held off so that the write falls inside it.
void PutCellInRetrace(std::uint16_t segment, std::uint16_t offset, std::uint16_t cell) {
    std::uint16_t flags;
    asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags));
    while (InPort(CgaStatusPort) & HorizontalRetrace) {
    }
    while (!(InPort(CgaStatusPort) & HorizontalRetrace)) {
    }
    SetFarWord(segment, offset, cell);
    asm volatile("pushw %0\n\tpopfw" : : "r"(flags) : "cc");
}

}  // namespace

namespace bios {

// The columns are the BIOS data area's, where 0Fh also takes them from.
KAV_RESIDENT VideoMode GetVideoMode() {
    Out r = Video({.ax = 0x0F00});
    return {r.al(), static_cast<std::uint8_t>(FarWord(BiosData, BiosColumns)), r.bh()};
}

// The IBM modes tell by their number; any other (an adapter's own, such as
// 132-column text, or a VESA mode) by the hardware where it can be read.
// An unknown mode on an adapter that cannot be asked counts as graphics.
// Bit 7 (the mode set without clearing the screen, as 0Fh reports it on an
// EGA or VGA) is no part of the mode.
bool ShowsText(std::uint8_t mode) {
    mode &= 0x7F;
    if (mode <= 3 || mode == 7) return true;
    if (mode <= 0x13) return false;
    return IsVga() && VgaShowsText();
}

KAV_RESIDENT void SetVideoMode(std::uint8_t mode) {
    Video({.ax = mode});
}

// The BIOS data area's rows minus one, which an EGA or VGA BIOS (one that
// answers 12h/10h) keeps for every text mode it sets; no older adapter
// keeps it. Asked afresh: this runs at start-up only.
std::uint8_t GetLastRow() {
    return Video({.ax = 0x1200, .bx = 0x0010}).bl() != 0x10 ? FarByte(BiosData, BiosLastRow) : 0;
}

KAV_RESIDENT CursorState GetCursor(std::uint8_t page) {
    Out r = Video({.ax = 0x0300, .bx = Join(page, 0)});
    return {r.dh(), r.dl(), r.cx};
}

KAV_RESIDENT void SetCursorPosition(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    Video({.ax = 0x0200, .bx = Join(page, 0), .dx = Join(row, column)});
}

KAV_RESIDENT void SetCursorShape(std::uint16_t shape) {
    Video({.ax = 0x0100, .cx = shape});
}

KAV_RESIDENT void ScrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
              std::uint8_t bottom, std::uint8_t right) {
    Video({.ax = Join(0x06, lines), .bx = Join(attribute, 0), .cx = Join(top, left), .dx = Join(bottom, right)});
}

void WriteCells(std::uint8_t row, std::uint8_t column, const std::uint8_t* characters,
                std::uint16_t count, std::uint8_t attribute) {
    std::uint16_t segment = TextSegment();
    std::uint16_t columns = FarWord(BiosData, BiosColumns);
    std::uint16_t offset = static_cast<std::uint16_t>(
        FarByte(BiosData, BiosActivePage) * FarWord(BiosData, BiosPageSize) + (row * columns + column) * 2);
    bool retrace = WritesInRetrace();
    for (std::uint16_t i = 0; i < count; ++i, offset += 2) {
        std::uint16_t cell = Join(attribute, characters[i]);
        if (retrace)
            PutCellInRetrace(segment, offset, cell);
        else
            SetFarWord(segment, offset, cell);
    }
}

KAV_RESIDENT std::uint16_t GetEquipmentWord() {
    return Interrupt<kav_int11>({}).ax;
}

KAV_RESIDENT void SetEquipmentWord(std::uint16_t word) { SetFarWord(BiosData, BiosEquipment, word); }

}  // namespace bios
