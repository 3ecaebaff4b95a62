// bios:: for the DOS build: the video service (interrupt 10h), the
// equipment word, and the text display memory written directly.
#include "platform/dos/far.h"
#include "platform/dos/glovebox.h"
#include "platform/services.h"

using namespace dosplat;

namespace {

constexpr std::uint16_t ColourText = 0xB800;
constexpr std::uint16_t MonochromeText = 0xB000;
constexpr std::uint8_t MonochromeMode = 7;
constexpr std::uint16_t CgaStatusPort = 0x3DA;
constexpr std::uint8_t HorizontalRetrace = 0x01;

// 0 not yet asked, 1 an EGA or better answers, 2 no EGA/VGA BIOS.
std::uint8_t adapter;

// A CGA shows "snow" when its memory is written outside the horizontal
// retrace. It is the adapter that answers neither as an EGA nor as a VGA
// (10h 12h/10h leaves BL alone) while a colour text mode is set.
bool WritesInRetrace() {
    if (adapter == 0) {
        adapter = Video({.ax = 0x1200, .bx = 0x0010}).bl() == 0x10 ? 2 : 1;
    }
    return adapter == 2 && FarByte(BiosData, BiosVideoMode) <= 3;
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

VideoMode GetVideoMode() {
    Out r = Video({.ax = 0x0F00});
    return {r.al(), r.ah(), r.bh()};
}

void SetVideoMode(std::uint8_t mode) {
    Video({.ax = mode});
}

std::uint8_t GetLastRow() {
    return Video({.ax = 0x1130, .bx = 0, .dx = 0}).dl();
}

CursorState GetCursor(std::uint8_t page) {
    Out r = Video({.ax = 0x0300, .bx = Join(page, 0)});
    return {r.dh(), r.dl(), r.cx};
}

void SetCursorPosition(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    Video({.ax = 0x0200, .bx = Join(page, 0), .dx = Join(row, column)});
}

void SetCursorShape(std::uint16_t shape) {
    Video({.ax = 0x0100, .cx = shape});
}

void ScrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
              std::uint8_t bottom, std::uint8_t right) {
    Video({.ax = Join(0x06, lines), .bx = Join(attribute, 0), .cx = Join(top, left), .dx = Join(bottom, right)});
}

void WriteCells(std::uint8_t row, std::uint8_t column, const std::uint8_t* characters,
                std::uint16_t count, std::uint8_t attribute) {
    std::uint16_t segment =
        FarByte(BiosData, BiosVideoMode) == MonochromeMode ? MonochromeText : ColourText;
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

std::uint16_t GetEquipmentWord() {
    return Interrupt<kav_int11>({}).ax;
}

void SetEquipmentWord(std::uint16_t word) { SetFarWord(BiosData, BiosEquipment, word); }

}  // namespace bios
