#include "runtime/startup.h"

#include "runtime/command.h"
#include "runtime/console.h"
#include "runtime/machine_state.h"
#include "runtime/report.h"
#include "runtime/text.h"

namespace {

struct State {
    bool ending;
    bool consoleRestored;
} state{};

// The user's machine back, each part once, whichever way the end comes (a
// Ctrl-C at the key prompt included): the display first, then what the
// machine state holds. Only what was changed is given back.
void GiveBackEverything() {
    if (ScreenUsed() && !state.consoleRestored) {
        state.consoleRestored = true;
        RestoreConsole();
    }
    GiveBackAtEnd();
}

}  // namespace

void ResetStartUpState() {
    state = State{};
    ResetMachineState();
}

void entry::StartUp() {
    ResetStartUpState();
    ResetErrorReport();
    RedirectFlags = 0;
    CommandReturnCode = 0;
    // Below version 2 there is nothing the program can use.
    dos::Version version = dos::GetVersion();
    if (version.major < 2) dos::OldTerminate();
    machine::DataRoom room = machine::GetDataRoom();
    CutBlockToDataSegment(room.limit);
    ClearProgramVariables();
    SetUpFloatSupport();
    if (version.major == 2 && version.minor < 10) RaiseFatal(NeedsDos210);
    InstallFaultHandlers();
    InitConsole();
    KeepStartUpKeyboardVectors();
    // The text space from the top of the stack to the end of the data
    // segment, both lowered to an even offset.
    std::uint8_t* textBegin = room.begin + (reinterpret_cast<std::uintptr_t>(room.begin) & 1);
    std::uint8_t* textEnd = room.limit - (reinterpret_cast<std::uintptr_t>(room.limit) & 1);
    if (textEnd < textBegin) RaiseFatal(NoRoomForTexts);
    SetDataSegmentEnd(textEnd);
    GrowToLargestBlock();
    SetRedirectFlags();
    TakeBreakCheck();
    InitTextSpace(textBegin, textEnd);
    RunSelector();
}

void CloseFiles(std::uint16_t, ...) { KAV_RUNTIME_ENTRY(); }

void EndProgram() {
    KAV_RUNTIME_ENTRY();
    ExitProgram(CommandReturnCode);
}

void ExitProgram(std::uint8_t exitCode) {
    // After a failure of the start-up or of DOS's memory service no key is
    // asked for.
    bool systemFailure = (LastErrorCode & 0xFF00) >= 0x9800;
    if (!state.ending) {
        state.ending = true;
        if (!systemFailure && LastErrorCode != 0 && RedirectFlags == 0) ShowKeyPrompt();
    }
    GiveBackEverything();
    dos::Terminate(exitCode);
}

void entry::BreakTaken(std::uint8_t returnCode) {
    // Everything the program changed goes back before the end, so that no
    // vector is left pointing into memory that DOS takes back.
    state.ending = true;
    GiveBackEverything();
    dos::Terminate(returnCode);
}
