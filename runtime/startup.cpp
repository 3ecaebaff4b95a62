#include "runtime/startup.h"

#include "runtime/command.h"
#include "runtime/console.h"
#include "runtime/end.h"
#include "runtime/failure.h"
#include "runtime/machine_state.h"
#include "runtime/messages.h"
#include "runtime/program.h"
#include "runtime/text.h"

void ResetStartUpState() {
    ResetMessages();
    ResetEnd();
    ResetMachineState();
}

void entry::StartUp() {
    ResetStartUpState();
    RedirectFlags = 0;
    CommandReturnCode = 0;
    TakeCtrlC();
    // Below version 2 there is nothing the program can use.
    dos::Version version = dos::GetVersion();
    if (version.major < 2) dos::OldTerminate();
    machine::DataRoom room = machine::GetDataRoom();
    CutBlockToDataSegment(room.limit);
    ClearProgramVariables();
    FindFloatUnitAtStart();
    SetUpFloatSupport();
    if (version.major == 2 && version.minor < 10) RaiseFatal(NeedsDos210);
    InstallFaultHandlers();
    InitConsole();
    KeepKeyboardVectorsInSpares();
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
