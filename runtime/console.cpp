#include "runtime/console.h"

#include "platform/services.h"
#include "runtime/call_site.h"
#include "runtime/number/format.h"
#include "runtime/testing.h"
#include "platform/resident.h"

std::uint8_t RedirectFlags;

namespace {

constexpr std::uint8_t TextAttribute = 7;
constexpr std::uint8_t SetUpMode = 3;  // 80x25 colour text
constexpr std::uint16_t EquipmentDisplayBits = 0x0030;
constexpr std::uint16_t EquipmentColour80 = 0x0020;

struct Console {
    OutputRoute route;
    std::uint8_t columns;  // C
    std::uint8_t rows;     // R
    std::uint8_t page;
    CursorPosition cursor;  // from 1; its row below `rows` on every path
    std::uint16_t outputColumn;
    std::uint16_t startShape;
    std::uint8_t startMode;
    std::uint16_t startEquipment;
    bool needsMode;      // the display was not in a text mode
    bool modeSet;        // ... and the console has set up its own
    bool pendingScroll;  // started on the bottom row
    bool screenUsed;
} console;

KAV_RESIDENT std::uint16_t NormalShape() { return console.startMode == 7 && !console.needsMode ? 0x0B0C : 0x0607; }

// The last row stays out of the scroll: with 25 rows, rows 0 to 23 in BIOS counting move up and
// row 24 is left alone.
KAV_RESIDENT void ScrollTextArea() {
    bios::ScrollUp(1, TextAttribute, 0, 0, static_cast<std::uint8_t>(console.rows - 2),
                   static_cast<std::uint8_t>(console.columns - 1));
}

// Everything that must happen before the first screen operation of the run.
KAV_RESIDENT void BeginScreenOperation() {
    if (console.screenUsed) return;
    console.screenUsed = true;
    if (console.needsMode) {
        // The equipment word goes first because the BIOS consults its display bits when it sets a
        // mode; the other bits are kept.
        bios::SetEquipmentWord(static_cast<std::uint16_t>((console.startEquipment & ~EquipmentDisplayBits) |
                                                          EquipmentColour80));
        bios::SetVideoMode(SetUpMode);
        console.modeSet = true;
    }
    if (console.pendingScroll) {
        console.pendingScroll = false;
        ScrollTextArea();
    }
}

// The display's cursor to ScreenCursor, switched off while the console
// owns the screen; the BIOS keeps its cursor word in step.
KAV_RESIDENT void PlaceCursor(bool visible) {
    // A pending wrap leaves the column at C + 1, which the display lacks: 81 of 80 is shown at 80
    // while the record keeps 81.
    std::uint8_t column = console.cursor.column > console.columns ? console.columns : console.cursor.column;
    bios::SetCursorPosition(console.page, static_cast<std::uint8_t>(console.cursor.row - 1),
                            static_cast<std::uint8_t>(column - 1));
    bios::SetCursorShape(visible ? NormalShape() : bios::CursorHidden);
}

KAV_RESIDENT void ScreenLineEnd() {
    if (console.cursor.row >= console.rows - 1) {
        ScrollTextArea();
        console.cursor.row = static_cast<std::uint8_t>(console.rows - 1);
    } else {
        ++console.cursor.row;
    }
    console.cursor.column = 1;
}

void WriteByte(std::uint8_t b) { dos::WriteHandle(1, &b, 1); }

KAV_RESIDENT bool Redirected(std::uint16_t handle) {
    std::uint16_t info = dos::GetDeviceInfo(handle);
    if (!(info & dos::DeviceIsCharacter)) return true;
    // A character device that is neither console input nor console output counts as redirected
    // too, as a file does.
    return !(info & (dos::DeviceIsConsoleIn | dos::DeviceIsConsoleOut));
}

}  // namespace

void SetRedirectFlags() {
    std::uint8_t flags = 0;
    if (Redirected(1)) flags |= StandardOutputRedirected;
    if (Redirected(0)) flags |= StandardInputRedirected;
    RedirectFlags = flags;
    console.route = flags & StandardOutputRedirected ? OutputRoute::StandardOutput : OutputRoute::Screen;
}

void InitConsole() {
    console = Console{};
    bios::VideoMode mode = bios::GetVideoMode();
    console.startMode = mode.mode;
    console.page = mode.page;
    console.startEquipment = bios::GetEquipmentWord();
    bios::CursorState cursor = bios::GetCursor(mode.page);
    console.startShape = cursor.shape;
    // Any text mode is taken over as it is, whatever its size.
    if (bios::ShowsText(mode.mode) && mode.columns >= 2) {
        std::uint8_t lastRow = bios::GetLastRow();
        console.columns = mode.columns;
        console.rows = static_cast<std::uint8_t>(lastRow >= 1 ? lastRow + 1 : 25);
        console.cursor = {static_cast<std::uint8_t>(cursor.row + 1), static_cast<std::uint8_t>(cursor.column + 1)};
        if (console.cursor.row >= console.rows) {
            // A start on row 25 of 25 is recorded as row 24; the scroll that goes with it is put
            // off, so a run without screen operations leaves the display as it was.
            console.cursor.row = static_cast<std::uint8_t>(console.rows - 1);
            console.pendingScroll = true;
        }
        if (console.cursor.column > console.columns) console.cursor.column = console.columns;
    } else {
        console.needsMode = true;
        console.columns = 80;
        console.rows = 25;
        console.page = 0;
        console.cursor = {1, 1};
    }
    console.outputColumn = 1;
}

KAV_RESIDENT void MakeRoom(std::uint16_t length) {
    // Characters already on the line. At column 75 of 80 that is 74, so a text of 6 still fits and
    // one of 7 starts a new line. At the start of a line nothing is ended, and a longer text wraps
    // in PutText on the screen.
    std::int32_t c0 = (console.route == OutputRoute::Screen ? console.cursor.column : console.outputColumn) - 1;
    bool fits = length < 256 && static_cast<std::int32_t>(console.columns) - c0 >= length;
    if (!fits && c0 > 0) EndLine();
}

KAV_RESIDENT void PutText(const Text& text) {
    if (console.route == OutputRoute::StandardOutput) {
        for (std::uint16_t i = 0; i < text.length; ++i) {
            WriteByte(text.chars[i]);
            ++console.outputColumn;
        }
        return;
    }
    BeginScreenOperation();
    std::uint32_t end = static_cast<std::uint32_t>(console.cursor.column) - 1 + text.length;
    if (end <= console.columns) {
        bios::WriteCells(static_cast<std::uint8_t>(console.cursor.row - 1),
                         static_cast<std::uint8_t>(console.cursor.column - 1), text.chars, text.length,
                         TextAttribute);
        console.cursor.column = static_cast<std::uint8_t>(end + 1);
    } else {
        for (std::uint16_t i = 0; i < text.length; ++i) {
            if (console.cursor.column > console.columns) ScreenLineEnd();
            bios::WriteCells(static_cast<std::uint8_t>(console.cursor.row - 1),
                             static_cast<std::uint8_t>(console.cursor.column - 1), &text.chars[i], 1,
                             TextAttribute);
            ++console.cursor.column;
        }
    }
    PlaceCursor(false);
}

KAV_RESIDENT void EndLine() {
    if (console.route == OutputRoute::StandardOutput) {
        WriteByte(13);
        WriteByte(10);
        console.outputColumn = 1;
        return;
    }
    BeginScreenOperation();
    ScreenLineEnd();
    PlaceCursor(false);
}

KAV_PRELUDE void PrintSingleLine(Single value) {
    KAV_RUNTIME_ENTRY();
    NumberText number;
    FormatNumber(value.bits, NumberKind::Single, number);
    number.chars[number.length++] = ' ';
    Text text{number.length, number.chars};
    MakeRoom(text.length);
    PutText(text);
    EndLine();
}

// A run whose output is redirected writes nothing on the screen: it has no
// bottom row to keep and no text mode to set up, so the screen's mode,
// cells and cursor position stay as found; the cursor is shown, in the
// display's normal shape, and its shape given back at the end.
KAV_RESIDENT void ShowCursor() {
    if (console.route == OutputRoute::StandardOutput) {
        console.screenUsed = true;
        bios::SetCursorShape(NormalShape());
        return;
    }
    BeginScreenOperation();
    PlaceCursor(true);
}

KAV_RESIDENT void ResyncCursor() {
    bios::CursorState cursor = bios::GetCursor(console.page);
    console.cursor = {static_cast<std::uint8_t>(cursor.row + 1), static_cast<std::uint8_t>(cursor.column + 1)};
    if (console.cursor.column > console.columns) console.cursor.column = console.columns;
    // A cursor left on the last row is outside the text area; on the screen route EndLine scrolls
    // and sets it to the row above.
    if (console.cursor.row >= console.rows) {
        if (console.route == OutputRoute::Screen) {
            EndLine();
            return;  // EndLine has placed and hidden the cursor
        }
        console.cursor.row = static_cast<std::uint8_t>(console.rows - 1);
        EndLine();
    }
    if (console.route == OutputRoute::Screen) PlaceCursor(false);
}

KAV_RESIDENT void NextRow() {
    console.cursor.column = 1;
    if (console.cursor.row != console.rows - 1) ++console.cursor.row;
}

KAV_RESIDENT void RestoreConsole() {
    if (!console.screenUsed) return;
    if (console.modeSet) {
        bios::SetEquipmentWord(console.startEquipment);
        bios::SetVideoMode(console.startMode);
    }
    std::uint16_t shape = console.startShape;
    bool hidden = shape & bios::CursorHidden;
    // Start line in the high byte, end line in the low: 0x0607 is given back as it is, 0x0706 is
    // replaced by the normal shape.
    bool inverted = (shape >> 8 & 0x1F) > (shape & 0x1F);
    bios::SetCursorShape(hidden || inverted ? NormalShape() : shape);
}

// Goes through DOS without touching the cursor record; after a child, ResyncCursor runs later and
// picks up where the text ended.
KAV_RESIDENT void WriteNo87Text(EnvironmentOffset value) {
    while (dos::EnvironmentByte(value) == ' ') ++value;
    if (dos::EnvironmentByte(value) == 0) return;
    std::uint8_t chunk[32];
    std::uint16_t n = 0;
    for (std::uint8_t c; (c = dos::EnvironmentByte(value)) != 0; ++value) {
        chunk[n++] = c;
        if (n == sizeof chunk) {
            dos::WriteHandle(1, chunk, n);
            n = 0;
        }
    }
    // The loop empties a full chunk at once, so at most 31 bytes are held here and the 13 fits.
    // With 31, the 13 fills the chunk, which is written before the 10 goes in.
    chunk[n++] = 13;
    if (n == sizeof chunk) {
        dos::WriteHandle(1, chunk, n);
        n = 0;
    }
    chunk[n++] = 10;
    dos::WriteHandle(1, chunk, n);
}

bool ScreenUsed() { return console.screenUsed; }

// For the tests (runtime/testing.h).
OutputRoute CurrentRoute() { return console.route; }
CursorPosition ScreenCursor() { return console.cursor; }
std::uint16_t OutputColumn() { return console.outputColumn; }
