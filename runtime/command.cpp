#include "runtime/command.h"

#include <cstring>

#include "runtime/console.h"
#include "runtime/environment.h"
#include "runtime/report.h"
#include "runtime/startup.h"

std::uint8_t CommandTail[129];
std::uint8_t FirstFcb[16];
std::uint8_t SecondFcb[16];
dos::ExecParameterBlock ExecParameters;

namespace {

// The search key and the default interpreter, kept as one text.
const char ComspecDefault[] = "COMSPEC=\\COMMAND.COM";
constexpr std::uint16_t ComspecKeyLength = 8;

std::uint16_t releasedParagraphs;

}  // namespace

void BuildCommandTail(Text* command) {
    std::uint16_t n = command->length;
    if (n == 0) {
        CommandTail[0] = 0;
        CommandTail[1] = 13;
        Consume(command);
        return;
    }
    CommandTail[1] = '/';
    CommandTail[2] = 'C';
    CommandTail[3] = ' ';
    if (n > LongestCommand) RaiseError(error::IllegalFunctionCall);
    std::memcpy(CommandTail + 4, command->chars, n);
    CommandTail[4 + n] = 13;
    CommandTail[0] = static_cast<std::uint8_t>(3 + n);
    Consume(command);
}

FarPointer FindInterpreter() {
    EnvironmentOffset value = FindEnvironmentValue(ComspecDefault, ComspecKeyLength);
    if (value == NoEnvironmentEntry) return dos::FarAddressOf(ComspecDefault + ComspecKeyLength);
    return dos::EnvironmentAddress(value);
}

void ReleaseForChild() {
    // 1. Memory: the live texts packed, the rest of the block back to DOS.
    std::uint8_t* top = PackTexts();
    SetTextSpaceEnd(top);
    std::uint16_t keep = machine::ParagraphsUpTo(top);
    std::uint16_t before = BlockParagraphs();
    if (ResizeBlock(keep).error != 0) RaiseFatal(FarHeapCorrupt);
    releasedParagraphs = before > keep ? static_cast<std::uint16_t>(before - keep) : 0;
    // 2. Ctrl-Break checking as the user has it.
    dos::SetBreakCheck(BreakState);
    // 3. The vectors as they were before the program, the keyboard, timer and
    // clock-tick vectors at their start-up values.
    GiveBackFaultVectors();
    GiveBackFloatVectors();
    StartUpKeyboardVectors();
    // 4.
    ShowCursor();
}

std::uint16_t ExecuteChild(FarPointer interpreter) {
    ExecParameters.environment = 0;
    ExecParameters.commandTail = dos::FarAddressOf(CommandTail);
    ExecParameters.firstFcb = dos::FarAddressOf(FirstFcb);
    ExecParameters.secondFcb = dos::FarAddressOf(SecondFcb);
    const std::uint8_t* at = CommandTail[0] == 0 ? CommandTail + 1 : CommandTail + 4;
    at = dos::ParseFileName(at, FirstFcb, dos::ParseSkipSeparators);
    at = dos::ParseFileName(at, FirstFcb, 0);
    dos::ParseFileName(at, SecondFcb, 0);
    return dos::LoadAndExecute(interpreter, ExecParameters);
}

void ReclaimAfterChild() {
    // 1.
    SetUpFloatSupport();
    // 2.
    RestoreKeyboardVectorsAfterChild();
    // 3.
    ResyncCursor();
    // 4.
    InstallFaultHandlers();
    // 5. A change the child made is what the user gets back later.
    BreakState = dos::GetBreakCheck();
    dos::SetBreakCheck(0);
    // 6. Memory, grown back but not beyond the top of the 1 MB space; when
    // DOS has less, the largest size it reports.
    std::uint32_t want = static_cast<std::uint32_t>(BlockParagraphs()) + releasedParagraphs;
    std::uint16_t top = machine::ParagraphsToTopOfMemory();
    if (want > top) want = top;
    dos::ResizeResult r = ResizeBlock(static_cast<std::uint16_t>(want));
    if (r.error == dos::ErrorNotEnoughMemory && ResizeBlock(r.largest).error == dos::ErrorNotEnoughMemory)
        RaiseError(error::OutOfMemory);
    // The text space grows back up to the end of the data segment, or of
    // the block when DOS gave back less than that.
    std::uint8_t* end = TextSpaceLimit();
    std::uint16_t segmentParagraphs = machine::ParagraphsUpTo(end);
    if (BlockParagraphs() < segmentParagraphs)
        end -= static_cast<std::uint32_t>(segmentParagraphs - BlockParagraphs()) * 16;
    SetTextSpaceEnd(end);
}

void RunCommandLine(Text* command) {
    KAV_RUNTIME_ENTRY();
    BuildCommandTail(command);
    FarPointer interpreter = FindInterpreter();
    ReleaseForChild();
    std::uint16_t result = ExecuteChild(interpreter);
    ReclaimAfterChild();
    if (result == dos::ErrorNotEnoughMemory) RaiseError(error::OutOfMemory);
    if (result != 0) RaiseError(error::IllegalFunctionCall);
}
