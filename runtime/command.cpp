#include "runtime/command.h"

#include <cstring>

#include "runtime/console.h"
#include "runtime/environment.h"
#include "runtime/call_site.h"
#include "runtime/failure.h"
#include "runtime/machine_state.h"
#include "runtime/messages.h"
#include "platform/resident.h"

std::uint8_t CommandTail[129];
std::uint8_t FirstFcb[16];
std::uint8_t SecondFcb[16];
dos::ExecParameterBlock ExecParameters;
std::uint8_t CommandReturnCode;

namespace {

// The search key and the default interpreter, kept as one text.
KAV_RESIDENT_DATA const char ComspecDefault[] = "COMSPEC=\\COMMAND.COM";
constexpr std::uint16_t ComspecKeyLength = 8;

}  // namespace

// The child's file control blocks, parsed from the tail as COMMAND.COM
// parses a command line. Made with the tail, before the machine is given
// back: from the moment the Ctrl-C vector is the user's again, no DOS call
// but load-and-execute itself is left before the child starts.
KAV_PRELUDE void ParseCommandFcbs() {
    const std::uint8_t* at = CommandTail[0] == 0 ? CommandTail + 1 : CommandTail + 4;
    at = dos::ParseFileName(at, FirstFcb, dos::ParseSkipSeparators);
    at = dos::ParseFileName(at, FirstFcb, 0);
    dos::ParseFileName(at, SecondFcb, 0);
}

KAV_PRELUDE void BuildCommandTail(Text* command) {
    std::uint16_t n = command->length;
    if (n == 0) {
        CommandTail[0] = 0;
        CommandTail[1] = 13;
    } else {
        CommandTail[1] = '/';
        CommandTail[2] = 'C';
        CommandTail[3] = ' ';
        if (n > LongestCommand) RaiseError(error::IllegalFunctionCall);
        std::memcpy(CommandTail + 4, command->chars, n);
        CommandTail[4 + n] = 13;
        CommandTail[0] = static_cast<std::uint8_t>(3 + n);
    }
    Consume(command);
    ParseCommandFcbs();
}

KAV_PRELUDE FarPointer FindInterpreter() {
    EnvironmentOffset value = FindEnvironmentValue(ComspecDefault, ComspecKeyLength);
    if (value == NoEnvironmentEntry) return dos::FarAddressOf(ComspecDefault + ComspecKeyLength);
    return dos::EnvironmentAddress(value);
}

KAV_RESIDENT void ReleaseForChild() {
    // Memory first: the live texts packed, the rest of the block goes back to
    // DOS with the rest of the machine.
    // Code that runs only before the child goes too: the texts are packed
    // down onto it.
    std::uint8_t* transient = machine::GetDataRoom().transient;
    ForgetTransientMessages();
    std::uint8_t* top = PackTexts(transient);
    SetTextSpaceEnd(top);
    GiveBackForChild(machine::ParagraphsUpTo(top));
    ShowCursor();
}

KAV_RESIDENT std::uint16_t ExecuteChild(FarPointer interpreter) {
    ExecParameters.environment = 0;
    ExecParameters.commandTail = dos::FarAddressOf(CommandTail);
    ExecParameters.firstFcb = dos::FarAddressOf(FirstFcb);
    ExecParameters.secondFcb = dos::FarAddressOf(SecondFcb);
    return dos::LoadAndExecute(interpreter, ExecParameters);
}

KAV_RESIDENT void ReclaimAfterChild() {
    // The mirror of the release; output goes on where the child left the
    // cursor, and the text space grows back into the memory regained.
    TakeBackVectorsAfterChild();
    ResyncCursor();
    SetTextSpaceEnd(TakeBackHandlersAndMemoryAfterChild());
}

KAV_BRIDGE void RunCommandLine(Text* command) {
    KAV_RUNTIME_ENTRY();
    BuildCommandTail(command);
    FarPointer interpreter = FindInterpreter();
    ReleaseForChild();
    std::uint16_t result = ExecuteChild(interpreter);
    ReclaimAfterChild();
    if (result == dos::ErrorNotEnoughMemory) RaiseError(error::OutOfMemory);
    if (result != 0) RaiseError(error::IllegalFunctionCall);
    // A failed command is not a success: the interpreter's code is kept for the end.
    std::uint8_t code = dos::GetChildReturnCode().returnCode;
    if (code != 0) CommandReturnCode = code;
}
