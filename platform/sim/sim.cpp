/*
 * Answers the DOS, BIOS and machine calls of the program under test from one global record, pc,
 * and notes there what the program did. Setup runs in order: Reset replaces the whole record,
 * FillVectors and the other setters then adjust it, and RunProgram enters the program. Many dos::
 * calls first pass through CheckCtrlC, which counts them and can end the program in place of the
 * call. Ends made here are a thrown Terminated, which RunProgram turns into a return code.
 * Counters, the log and the output stay in pc for reading afterwards.
 */
#include "platform/sim/sim.h"

#include "platform/hosted/hosted.h"

#include <cstdio>
#include <cstring>

namespace sim {

Pc pc;

namespace {

constexpr std::uint16_t PrefixSegment = 0x0100;
// Kept apart from the F000 segment that FillVectors uses, so IsHandler cannot take an untouched
// vector for one of the program's handlers.
constexpr std::uint16_t HandlerSegment = 0xF100;

std::string Hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

void Log(const std::string& entry) { pc.log.push_back(entry); }

// At the start of a DOS function above 0Ch (pc.ctrlCAtCall): INT 23h through
// vector 23h, the program's handler or the user's, which has DOS end the
// program with 0 (vector 23h set from the program segment prefix).
void CheckCtrlC(const char* function) {
    // The count is raised before the comparison, so the first call is number 1 and a ctrlCAtCall
    // of 0 matches none. Equality makes the Ctrl-C come once, not at every later call.
    if (++pc.dosCalls != pc.ctrlCAtCall) return;
    pc.ctrlCFunction = function;
    if (pc.IsHandler(pc.vectors[0x23], machine::Handler::CtrlC)) {
        // Noted before BreakTaken, which must not come back here: control would fall into the
        // user's branch and overwrite the 1 with 2.
        pc.ctrlCTakenBy = 1;
        entry::BreakTaken(255);
    }
    pc.ctrlCTakenBy = 2;
    pc.vectors[0x23] = pc.pspCtrlC;
    Log("ended by DOS");
    throw Terminated{0};
}

}  // namespace

std::string Display::Row(int row) const {
    std::string s;
    for (int c = 0; c < columns; ++c) s += static_cast<char>(cells[static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(c)].character);
    return s;
}

void Display::Fill(char c) {
    for (Cell& cell : cells) cell = Cell{static_cast<std::uint8_t>(c), 7};
}

void Display::Resize(std::uint8_t newColumns, std::uint8_t newRows) {
    columns = newColumns;
    rows = newRows;
    // The old contents are dropped, not rearranged: every cell becomes a space in attribute 7.
    // Cells lie row by row, so at 80 columns row 2 starts at cell 160.
    cells.assign(static_cast<std::size_t>(columns) * rows, Cell{});
}

bool Pc::IsHandler(FarPointer value, machine::Handler handler) const {
    return value == machine::HandlerVector(handler);
}

void Reset() {
    // This must come first, since it would wipe the date and the child set below. The vectors are
    // left at 0 until FillVectors is called.
    pc = Pc();
    hosted::ForgetFarAddresses();
    SetDate(2026, 12, 22);
    pc.child = [](Child&) -> std::uint16_t { return 0; };
}

void SetEnvironment(const std::vector<std::string>& entries) {
    pc.environment.clear();
    for (const std::string& e : entries) {
        pc.environment.insert(pc.environment.end(), e.begin(), e.end());
        pc.environment.push_back(0);
    }
    // Each entry ends in a zero and one more zero closes the list: "A=1" alone becomes 41 3D 31 00
    // 00. An empty entry would therefore read as the end of the list.
    pc.environment.push_back(0);
}

void SetDate(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
    pc.dates.clear();
    pc.dates.push_back(dos::Date{year, month, day});
}

void RedirectOutput(bool toFile) { pc.deviceInfo[1] = toFile ? 0x0000 : 0x0082; }
void RedirectInput(bool fromFile) { pc.deviceInfo[0] = fromFile ? 0x0000 : 0x0081; }

void FillVectors() {
    for (int n = 0; n < 256; ++n) pc.vectors[n] = MakeFar(0xF000, static_cast<std::uint16_t>(n * 4));
    // Copied once the table is filled, so both hold F000:008C (23h * 4). The program may then
    // change vector 23h, and this copy is what its end puts back.
    pc.pspCtrlC = pc.vectors[0x23];
}

std::string Output() { return std::string(pc.output.begin(), pc.output.end()); }

int RunProgram() {
    try {
        entry::StartUp();
    } catch (const Terminated& t) {
        // The result comes only from a caught Terminated; an exception of another type passes
        // through to the caller.
        return t.code;
    }
}

}  // namespace sim

using sim::pc;

// DOS
dos::Version dos::GetVersion() {
    sim::CheckCtrlC("GetVersion");
    return pc.version;
}

dos::Date dos::GetDate() {
    sim::CheckCtrlC("GetDate");
    // At least one date must be queued, as Reset sees to. With two queued, the first call gets the
    // first, and the second and later calls get the second.
    dos::Date d = pc.dates.front();
    if (pc.dates.size() > 1) pc.dates.pop_front();
    return d;
}

dos::ResizeResult dos::ResizeProgramBlock(std::uint16_t paragraphs) {
    sim::CheckCtrlC("ResizeProgramBlock");
    // Recorded before the outcome is known, so refused requests are listed too.
    pc.resizeRequests.push_back(paragraphs);
    sim::Log("4A " + sim::Hex(paragraphs, 4));
    if (!pc.resizeAnswers.empty()) {
        std::uint16_t answer = pc.resizeAnswers.front();
        pc.resizeAnswers.pop_front();
        // Only a shortage of memory reports how much is available; other errors carry 0. A queued
        // 0 is used up as well, but goes on to the ordinary rules below.
        if (answer) return {answer, answer == ErrorNotEnoughMemory ? pc.availableParagraphs : std::uint16_t{0}};
    }
    // Only successes move pc.resizes: with arenaFailureAfter at 2, two requests can succeed and
    // later ones fail, however many refusals came between.
    if (pc.arenaFailure && pc.resizes >= pc.arenaFailureAfter) return {pc.arenaFailure, 0};
    if (paragraphs > pc.availableParagraphs) return {ErrorNotEnoughMemory, pc.availableParagraphs};
    ++pc.resizes;
    pc.blockParagraphs = paragraphs;
    return {0, 0};
}

FarPointer dos::GetVector(std::uint8_t number) {
    sim::CheckCtrlC("GetVector");
    return pc.vectors[number];
}

void dos::SetVector(std::uint8_t number, FarPointer value) {
    sim::CheckCtrlC("SetVector");
    // Either guard is enough: the set is counted only when interrupts are on and the timer is
    // unmasked as well.
    if (!pc.interruptsDisabled && !pc.timerMasked) ++pc.vectorSetsWithInterruptsOn;
    pc.vectors[number] = value;
    sim::Log("25 " + sim::Hex(number, 2));
}

// Logged apart from DOS's 25h: no DOS call is made.
FarPointer machine::ReadVectorTable(std::uint8_t number) { return pc.vectors[number]; }
// Does not advance pc.dosCalls, so table writes leave the numbering behind ctrlCAtCall unchanged.
void machine::WriteVectorTable(std::uint8_t number, FarPointer value) {
    if (!pc.interruptsDisabled && !pc.timerMasked) ++pc.vectorSetsWithInterruptsOn;
    pc.vectors[number] = value;
    sim::Log("table " + sim::Hex(number, 2));
}

std::uint8_t dos::GetBreakCheck() {
    sim::CheckCtrlC("GetBreakCheck");
    return pc.breakCheck;
}
void dos::SetBreakCheck(std::uint8_t on) {
    sim::CheckCtrlC("SetBreakCheck");
    pc.breakCheck = on;
    sim::Log("33 01 " + std::to_string(on));
}

std::uint16_t dos::GetDeviceInfo(std::uint16_t handle) {
    sim::CheckCtrlC("GetDeviceInfo");
    return handle < 5 ? pc.deviceInfo[handle] : 0;
}

void dos::WriteHandle(std::uint16_t handle, const std::uint8_t* bytes, std::uint16_t count) {
    sim::CheckCtrlC("WriteHandle");
    // Other handles still count as a DOS call, but their bytes are dropped and writeRequests stays
    // as it was.
    if (handle != 1) return;
    ++pc.writeRequests;
    pc.output.insert(pc.output.end(), bytes, bytes + count);
}


void dos::DirectConsoleOutput(std::uint8_t character) {
    // No CheckCtrlC here, as 06h is not above 0Ch. The byte joins the same output as
    // WriteHandle's, in order, without counting as a write request.
    ++pc.directOutputs;
    pc.output.push_back(character);
}

std::uint8_t dos::FlushAndReadKey() {
    pc.typeAhead.clear();
    ++pc.keyReads;
    sim::Log("0C 07");
    // Runs before the queue is looked at, so the hook can supply the very key this read returns.
    // With nothing queued the answer is 0 rather than a wait.
    if (pc.onKeyRead) pc.onKeyRead();
    if (pc.keysLater.empty()) return 0;
    std::uint8_t k = pc.keysLater.front();
    pc.keysLater.pop_front();
    return k;
}

// The file-name parse is the host's (platform/hosted/parse.cpp).

// Far addresses, the environment's among them, are the hosted builds' own
// (platform/hosted/far.cpp), on this PC's environment block.
hosted::Block hosted::EnvironmentBlock() {
    // Points into pc.environment itself, so the block holds only until SetEnvironment or Reset
    // changes that vector.
    return {pc.environment.data(), pc.environment.size(), pc.environmentSegment};
}

std::uint16_t dos::LoadAndExecute(FarPointer path, const ExecParameterBlock& block) {
    sim::CheckCtrlC("LoadAndExecute");
    sim::Child child;
    std::size_t room = 0;
    // The length is bounded by the room left at the address, so a path without a terminating zero
    // is not read past its end.
    if (const std::uint8_t* p = hosted::Resolve(path, room))
        child.path.assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), room));
    const std::uint8_t* tail = hosted::Resolve(block.commandTail, room);
    // The two extra bytes are the count byte and the carriage return, which the count leaves out:
    // a count of 3 copies 5 bytes.
    if (tail) child.tail.assign(tail, tail + tail[0] + 2);
    if (const std::uint8_t* f = hosted::Resolve(block.firstFcb, room)) std::memcpy(child.firstFcb, f, 16);
    if (const std::uint8_t* f = hosted::Resolve(block.secondFcb, room)) std::memcpy(child.secondFcb, f, 16);
    sim::Log("4B");
    std::uint16_t result = pc.child ? pc.child(child) : 0;
    // Stored after the call, so the copy holds what the child function changed, its return code
    // included. A child that failed to start is listed too.
    pc.children.push_back(child);
    // A failed start leaves the previous child's code in place.
    if (result == 0) pc.childEnd = {child.returnCode};
    return result;
}

// DOS clears the code once it has been read.
dos::ChildEnd dos::GetChildReturnCode() {
    sim::CheckCtrlC("GetChildReturnCode");
    sim::Log("4D");
    dos::ChildEnd end = pc.childEnd;
    pc.childEnd = {0};
    return end;
}

void dos::DiskReset() {
    ++pc.diskResets;
    sim::Log("0D");
}

std::uint16_t dos::GetExtendedError() {
    sim::CheckCtrlC("GetExtendedError");
    return pc.extendedError;
}

// DOS sets vector 23h from the program segment prefix at every end.
void dos::Terminate(std::uint8_t returnCode) {
    // A Ctrl-C noticed here ends the program first, so returnCode is lost and no "4C" entry is
    // logged.
    sim::CheckCtrlC("Terminate");
    pc.vectors[0x23] = pc.pspCtrlC;
    sim::Log("4C " + std::to_string(returnCode));
    throw sim::Terminated{returnCode};
}

void dos::OldTerminate() {
    pc.vectors[0x23] = pc.pspCtrlC;
    sim::Log("20");
    // Return codes from Terminate run from 0 to 255, so -1 cannot be confused with one.
    throw sim::Terminated{-1};
}

// BIOS
bios::VideoMode bios::GetVideoMode() { return {pc.display.mode, pc.display.columns, pc.display.page}; }

bool bios::ShowsText(std::uint8_t) { return !pc.display.graphics; }

void bios::SetVideoMode(std::uint8_t mode) {
    ++pc.display.modeSets;
    pc.display.mode = mode;
    pc.display.graphics = !(mode <= 3 || mode == 7);
    // The screen becomes 80x25 and blank whatever the mode, even when that mode was already set.
    pc.display.Resize(80, 25);
    pc.display.cursorRow = pc.display.cursorColumn = 0;
    sim::Log("video mode " + sim::Hex(mode, 2));
}

std::uint8_t bios::GetLastRow() { return pc.display.answersRows ? static_cast<std::uint8_t>(pc.display.rows - 1) : 0; }

bios::CursorState bios::GetCursor(std::uint8_t) {
    return {pc.display.cursorRow, pc.display.cursorColumn, pc.display.cursorShape};
}

void bios::SetCursorPosition(std::uint8_t, std::uint8_t row, std::uint8_t column) {
    ++pc.display.cursorPlacements;
    pc.display.cursorRow = row;
    pc.display.cursorColumn = column;
    // Row 5, column 10 gives 050Ah.
    pc.display.cursorWord = static_cast<std::uint16_t>(row << 8 | column);
}

void bios::SetCursorShape(std::uint16_t shape) {
    // Compared before the new shape is stored. Only a change of the hidden bit is logged; a new
    // size alone is not.
    if ((shape & CursorHidden) != (pc.display.cursorShape & CursorHidden))
        sim::Log(shape & CursorHidden ? "cursor hidden" : "cursor shown");
    pc.display.cursorShape = shape;
}

void bios::ScrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                    std::uint8_t bottom, std::uint8_t right) {
    ++pc.display.scrolls;
    sim::Log("scroll");
    // Going from the top down reads each source row before it is overwritten. With rows 0 to 23
    // and one line, row 22 takes row 23 and row 23 is blanked.
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            pc.display.At(r, c) = r + lines <= bottom ? pc.display.At(r + lines, c) : sim::Cell{' ', attribute};
}

void bios::WriteCells(std::uint8_t row, std::uint8_t column, const std::uint8_t* characters, std::uint16_t count,
                      std::uint8_t attribute) {
    ++pc.display.cellWrites;
    // Clipped at the right edge, without wrapping: 5 characters at column 78 of 80 write 2 cells.
    for (std::uint16_t i = 0; i < count && column + i < pc.display.columns; ++i)
        pc.display.At(row, column + i) = sim::Cell{characters[i], attribute};
}

std::uint16_t bios::GetEquipmentWord() { return pc.equipment; }
void bios::SetEquipmentWord(std::uint16_t word) { pc.equipment = word; }

// The machine
void machine::DisableInterrupts() { pc.interruptsDisabled = true; }
void machine::EnableInterrupts() { pc.interruptsDisabled = false; }
void machine::MaskTimerInterrupt() {
    // Only one earlier state is held, so mask and restore must not nest: a second mask would save
    // true, and the timer would stay masked.
    pc.timerMaskedBefore = pc.timerMasked;
    pc.timerMasked = true;
}
void machine::RestoreTimerInterrupt() { pc.timerMasked = pc.timerMaskedBefore; }

// Only offset 512h is backed by storage; other offsets read as 0 and writes to them are dropped.
FarPointer machine::ReadLowMemoryDword(std::uint16_t offset) { return offset == 0x512 ? pc.lowMemory512 : 0; }
void machine::WriteLowMemoryDword(std::uint16_t offset, FarPointer value) {
    if (offset == 0x512) pc.lowMemory512 = value;
}

FarPointer machine::HandlerVector(Handler handler) {
    // Handlers lie 16 bytes apart, so the one numbered 2 is F100:0020.
    return MakeFar(sim::HandlerSegment, static_cast<std::uint16_t>(0x10 * static_cast<int>(handler)));
}

machine::DataRoom machine::GetDataRoom() {
    if (!pc.dataRoomEnd) {
        std::uint8_t* top = pc.dataRoom.data();  // the top of the stack
        if (pc.transientBytes == 0) return {top, top + pc.dataRoom.size()};
        return {top + pc.transientBytes, top + pc.dataRoom.size(), top};
    }
    // The 16 bytes in front keep a negative end inside the vector: at -16 the end is exactly
    // dataRoom.data().
    std::uint8_t* begin = pc.dataRoom.data() + 16;
    return {begin, begin + *pc.dataRoomEnd};
}

std::uint16_t machine::ParagraphsUpTo(const void* address) {
    DataRoom room = GetDataRoom();
    // Measured from the transient code when there is some, since it lies below the room and takes
    // up memory too.
    std::ptrdiff_t offset = static_cast<const std::uint8_t*>(address) - (room.transient ? room.transient : room.begin);
    // Rounds up to whole paragraphs: with fixedParagraphs at 0200h, offset 16 gives 0201h and
    // offset 17 gives 0202h.
    return static_cast<std::uint16_t>(pc.fixedParagraphs + (offset + 15) / 16);
}

std::uint16_t machine::ParagraphsToTopOfMemory() { return static_cast<std::uint16_t>(0x10000 - sim::PrefixSegment); }

FarPointer machine::LocateCode(const void* address) {
    return static_cast<FarPointer>(reinterpret_cast<std::uintptr_t>(address));
}

// An x87 instruction on a machine without a coprocessor would trap (or worse).
namespace {
void CheckCoprocessor() {
    // Counts the call without stopping it, so the caller still gets its answer and a test reads
    // the count afterwards.
    if (!(pc.equipment & bios::EquipmentCoprocessor) || !pc.coprocessorAnswers) ++pc.floatWithoutCoprocessor;
}
}  // namespace
// The probe itself is harmless without a unit, but is never made when the
// equipment word says none.
bool machine::FindFloatUnit() {
    ++pc.floatProbes;
    // Looks at the equipment word alone, unlike CheckCoprocessor, so a probe that finds no unit is
    // not counted when the word promised one.
    if (!(pc.equipment & bios::EquipmentCoprocessor)) ++pc.floatWithoutCoprocessor;
    return pc.coprocessorAnswers;
}
std::uint16_t machine::GetFloatControl() {
    CheckCoprocessor();
    return pc.floatControl;
}
void machine::InitFloatUnit(std::uint16_t controlWord) {
    CheckCoprocessor();
    ++pc.floatResets;
    pc.floatControl = controlWord;
    pc.floatInits.push_back(controlWord);
}
void machine::PassOnNmi(FarPointer previous) { pc.nmiPassedTo = previous; }
