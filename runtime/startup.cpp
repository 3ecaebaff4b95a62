#include "runtime/startup.h"

#include <cstdarg>

#include "runtime/console.h"
#include "runtime/environment.h"
#include "runtime/numbers.h"
#include "runtime/report.h"
#include "runtime/text.h"

std::uint8_t BreakState;

namespace {

// Every vector the program replaces, with the value it had before.
struct SavedVector {
    std::uint8_t number;
    bool replaced;
    FarPointer previous;
};

constexpr std::uint8_t DivideVector = 0x00;
constexpr std::uint8_t CoprocessorVector = 0x02;
constexpr std::uint8_t OverflowVector = 0x04;
constexpr std::uint8_t TimerVector = 0x08;
constexpr std::uint8_t KeyboardVector = 0x09;
constexpr std::uint8_t ClockTickVector = 0x1C;
constexpr std::uint8_t CtrlCVector = 0x23;
constexpr std::uint8_t CriticalErrorVector = 0x24;
constexpr std::uint8_t FirstFloatVector = 0x34;
constexpr std::uint8_t LastFloatVector = 0x3E;   // saved; 34h to 3Dh are pointed at the support
constexpr std::uint8_t SpareKeyboardVector = 0xEF;
constexpr std::uint8_t SpareTimerVector = 0xF0;
constexpr std::uint16_t ClockTickKeep = 0x0512;
constexpr int FloatVectors = LastFloatVector - FirstFloatVector + 1;

struct State {
    bool startUpComplete;
    bool coprocessor;       // the hardware path runs on a coprocessor
    bool breakChanged;
    bool sparesKept;        // EFh, F0h and 0000:0512 hold the start-up values
    std::uint16_t blockParagraphs;
    std::uint8_t* textLimit;  // the end of the data segment, lowered to an even offset
    SavedVector divide{DivideVector, false, 0};
    SavedVector overflow{OverflowVector, false, 0};
    SavedVector critical{CriticalErrorVector, false, 0};
    SavedVector coprocessorFault{CoprocessorVector, false, 0};
    SavedVector ctrlC{CtrlCVector, false, 0};
    SavedVector floatSupport[FloatVectors];
    FarPointer spareKeyboard, spareTimer;
    FarPointer childKeyboard, childTimer, childClockTick;
    std::uint16_t openFiles[16];  // DOS handle + 1 by file number; 0 closed
    bool ending;
    bool consoleRestored;
} state{};  // every member initialised: constant initialisation, no start-up code

void Take(SavedVector& v, FarPointer handler) {
    FarPointer current = dos::GetVector(v.number);
    if (!v.replaced) {
        v.previous = current;
        v.replaced = true;
    }
    machine::DisableInterrupts();
    dos::SetVector(v.number, handler);
    machine::EnableInterrupts();
}

void GiveBack(SavedVector& v) {
    if (!v.replaced) return;
    machine::DisableInterrupts();
    dos::SetVector(v.number, v.previous);
    machine::EnableInterrupts();
    v.replaced = false;
}

// The value of "NO87=", leading blanks skipped, written with a line end.
void WriteNo87Text(EnvironmentOffset value) {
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
    chunk[n++] = 13;
    if (n == sizeof chunk) {
        dos::WriteHandle(1, chunk, n);
        n = 0;
    }
    chunk[n++] = 10;
    dos::WriteHandle(1, chunk, n);
}

// File number `number` closed if it is open; any other number passed over.
void CloseFile(int number) {
    if (number < 1 || number >= 16 || !state.openFiles[number]) return;
    dos::CloseHandle(static_cast<std::uint16_t>(state.openFiles[number] - 1));
    state.openFiles[number] = 0;
}

void CloseAllFiles() {
    for (int n = 1; n < 16; ++n) CloseFile(n);
}

void KeepStartUpKeyboardVectors() {
    machine::DisableInterrupts();
    state.spareKeyboard = dos::GetVector(SpareKeyboardVector);
    state.spareTimer = dos::GetVector(SpareTimerVector);
    dos::SetVector(SpareKeyboardVector, dos::GetVector(KeyboardVector));
    dos::SetVector(SpareTimerVector, dos::GetVector(TimerVector));
    machine::WriteLowMemoryDword(ClockTickKeep, dos::GetVector(ClockTickVector));
    machine::EnableInterrupts();
    state.sparesKept = true;
}

void GiveBackKeyboardVectors() {
    if (!state.sparesKept) return;
    machine::MaskTimerInterrupt();
    dos::SetVector(ClockTickVector, machine::ReadLowMemoryDword(ClockTickKeep));
    dos::SetVector(KeyboardVector, dos::GetVector(SpareKeyboardVector));
    dos::SetVector(SpareKeyboardVector, state.spareKeyboard);
    dos::SetVector(SpareTimerVector, state.spareTimer);
    machine::UnmaskTimerInterrupt();
    state.sparesKept = false;
}

// Grows the block to the largest size DOS allows: the request for FFFFh
// paragraphs must be refused for lack of memory, with the size it can give.
void GrowToLargestBlock() {
    dos::ResizeResult r = dos::ResizeProgramBlock(0xFFFF);
    if (r.error == 0 || r.error == dos::ErrorArenaTrashed) RaiseFatal(MemoryArenaError);
    if (r.error != dos::ErrorNotEnoughMemory) RaiseFatal(FarHeapCorrupt);
    dos::ResizeResult grown = dos::ResizeProgramBlock(r.largest);
    if (grown.error == dos::ErrorNotEnoughMemory || grown.error == dos::ErrorArenaTrashed)
        RaiseFatal(MemoryArenaError);
    if (grown.error != 0) RaiseFatal(FarHeapCorrupt);
    state.blockParagraphs = r.largest;
}

// Vectors 34h to 3Eh back and, with a coprocessor, the unit reinitialised
// and 02h back.
void StopFloatSupport() {
    for (SavedVector& v : state.floatSupport) GiveBack(v);
    if (state.coprocessor) {
        machine::ResetFloatUnit();
        GiveBack(state.coprocessorFault);
    }
}

// What is left once the settings are back: the fault and floating-point
// vectors, the divide-error vector, and the Ctrl-C handler last, so that a
// Ctrl-C never finds a vector of the program without it.
void GiveBackProgramVectors() {
    GiveBack(state.overflow);
    GiveBack(state.critical);
    StopFloatSupport();
    GiveBack(state.divide);
    GiveBack(state.ctrlC);
}

}  // namespace

void SetUpFloatSupport() {
    // The Ctrl-C handler before any other vector: a Ctrl-C that DOS notices
    // from here on (the "NO87=" text is written through DOS) ends the
    // program through it, with every vector given back.
    Take(state.ctrlC, machine::HandlerVector(machine::Handler::CtrlC));
    Take(state.divide, machine::HandlerVector(machine::Handler::DivideError));
    EnvironmentOffset no87 = FindEnvironmentValue("NO87=", 5);
    state.coprocessor = false;
    if (no87 != NoEnvironmentEntry) {
        WriteNo87Text(no87);
        ActiveFloatPath = FloatPath::Software;
    } else if (bios::GetEquipmentWord() & bios::EquipmentCoprocessor) {
        ActiveFloatPath = FloatPath::Hardware;
        state.coprocessor = true;
        Take(state.coprocessorFault, machine::HandlerVector(machine::Handler::CoprocessorFault));
    } else {
        ActiveFloatPath = FloatPath::Software;
    }
    for (int i = 0; i < FloatVectors; ++i) {
        SavedVector& v = state.floatSupport[i];
        v.number = static_cast<std::uint8_t>(FirstFloatVector + i);
        if (v.number == LastFloatVector) {
            if (!v.replaced) {
                v.previous = dos::GetVector(v.number);
                v.replaced = true;  // saved, left pointing where it was
            }
            continue;
        }
        Take(v, machine::HandlerVector(machine::Handler::FloatSupport));
    }
    machine::SetFloatControl(FloatControlWord);
}

void InstallFaultHandlers() {
    Take(state.divide, machine::HandlerVector(machine::Handler::DivideError));
    Take(state.overflow, machine::HandlerVector(machine::Handler::Overflow));
    Take(state.critical, machine::HandlerVector(machine::Handler::CriticalError));
}

void GiveBackFaultVectors() {
    GiveBack(state.overflow);
    GiveBack(state.critical);
    GiveBack(state.divide);
}

void GiveBackFloatVectors() {
    StopFloatSupport();
    GiveBack(state.ctrlC);
}

void StartUpKeyboardVectors() {
    if (!state.sparesKept) return;
    machine::DisableInterrupts();
    state.childKeyboard = dos::GetVector(KeyboardVector);
    state.childTimer = dos::GetVector(TimerVector);
    state.childClockTick = dos::GetVector(ClockTickVector);
    dos::SetVector(KeyboardVector, dos::GetVector(SpareKeyboardVector));
    dos::SetVector(TimerVector, dos::GetVector(SpareTimerVector));
    dos::SetVector(ClockTickVector, machine::ReadLowMemoryDword(ClockTickKeep));
    machine::EnableInterrupts();
}

void RestoreKeyboardVectorsAfterChild() {
    if (!state.sparesKept) return;
    machine::DisableInterrupts();
    dos::SetVector(KeyboardVector, state.childKeyboard);
    dos::SetVector(TimerVector, state.childTimer);
    dos::SetVector(ClockTickVector, state.childClockTick);
    machine::EnableInterrupts();
}

std::uint16_t BlockParagraphs() { return state.blockParagraphs; }
std::uint8_t* TextSpaceLimit() { return state.textLimit; }

dos::ResizeResult ResizeBlock(std::uint16_t paragraphs) {
    dos::ResizeResult r = dos::ResizeProgramBlock(paragraphs);
    if (r.error == 0) state.blockParagraphs = paragraphs;
    else if (r.error == dos::ErrorArenaTrashed) RaiseFatal(MemoryArenaError);
    else if (r.error != dos::ErrorNotEnoughMemory) RaiseFatal(FarHeapCorrupt);
    return r;
}

bool StartUpComplete() { return state.startUpComplete; }

void RegisterOpenFile(std::uint8_t number, std::uint16_t handle) {
    if (number >= 1 && number < 16) state.openFiles[number] = static_cast<std::uint16_t>(handle + 1);
}
bool FileIsOpen(std::uint8_t number) { return number >= 1 && number < 16 && state.openFiles[number]; }

void ResetStartUpState() { state = State{}; }

void entry::StartUp() {
    ResetStartUpState();
    ResetErrorReport();
    RedirectFlags = 0;
    // 1. Below version 2 there is nothing the program can use.
    dos::Version version = dos::GetVersion();
    if (version.major < 2) dos::OldTerminate();
    // 2. The memory block cut back to end with the data segment.
    machine::DataRoom room = machine::GetDataRoom();
    dos::ResizeProgramBlock(machine::ParagraphsUpTo(room.limit));
    state.blockParagraphs = machine::ParagraphsUpTo(room.limit);
    // 3. The program's variables cleared.
    ClearProgramVariables();
    // 4. The divide-error vector and the floating-point support.
    SetUpFloatSupport();
    // 5.
    if (version.major == 2 && version.minor < 10) RaiseFatal(NeedsDos210);
    // 6.
    InstallFaultHandlers();
    // 7.
    InitConsole();
    KeepStartUpKeyboardVectors();
    // 8. The text space from the top of the stack to the end of the data
    // segment, lowered to an even offset.
    std::uint8_t* textBegin = room.begin + (reinterpret_cast<std::uintptr_t>(room.begin) & 1);
    std::uint8_t* textEnd = room.limit - (reinterpret_cast<std::uintptr_t>(room.limit) & 1);
    if (textEnd < textBegin) RaiseFatal(NoRoomForTexts);
    state.textLimit = textEnd;
    // 9.
    GrowToLargestBlock();
    // 10.
    SetRedirectFlags();
    BreakState = dos::GetBreakCheck();
    dos::SetBreakCheck(0);
    state.breakChanged = true;
    // 11.
    InitTextSpace(textBegin, textEnd);
    state.startUpComplete = true;
    // 12.
    RunSelector();
}

void CloseFiles(std::uint16_t count, ...) {
    KAV_RUNTIME_ENTRY();
    if (count == 0) {
        CloseAllFiles();
        return;
    }
    va_list numbers;
    va_start(numbers, count);
    for (std::uint16_t i = 0; i < count; ++i) CloseFile(va_arg(numbers, int));
    va_end(numbers);
}

void EndProgram() {
    KAV_RUNTIME_ENTRY();
    CloseAllFiles();
    ExitProgram(0);
}

namespace {

// The user's settings, each given back once and in this order, whichever
// way the end comes (a Ctrl-C at the key prompt included): the display,
// the keyboard and clock-tick vectors, Ctrl-Break checking. Only what was
// changed is given back.
void GiveBackSettings() {
    if (ScreenUsed() && !state.consoleRestored) {
        state.consoleRestored = true;
        RestoreConsole();
    }
    GiveBackKeyboardVectors();
    if (state.breakChanged) {
        state.breakChanged = false;
        dos::SetBreakCheck(BreakState);
    }
}

}  // namespace

void ExitProgram(std::uint8_t exitCode) {
    // After a failure of the start-up or of DOS's memory service no file is
    // open and no key is asked for.
    bool systemFailure = (LastErrorCode & 0xFF00) >= 0x9800;
    if (!state.ending) {
        state.ending = true;
        if (!systemFailure) {
            CloseAllFiles();
            if (LastErrorCode != 0 && RedirectFlags == 0) ShowKeyPrompt();
        }
    }
    GiveBackSettings();
    GiveBackProgramVectors();
    dos::Terminate(exitCode);
}

void entry::BreakTaken(std::uint8_t returnCode) {
    // Everything the program changed goes back before the end, so that no
    // vector is left pointing into memory that DOS takes back.
    state.ending = true;
    GiveBackSettings();
    GiveBackProgramVectors();
    dos::Terminate(returnCode);
}
