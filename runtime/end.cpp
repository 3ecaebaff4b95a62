#include "runtime/end.h"

#include "runtime/call_site.h"
#include "runtime/command.h"
#include "runtime/console.h"
#include "runtime/machine_state.h"
#include "runtime/report.h"
#include "runtime/text.h"
#include "platform/resident.h"

MessageCode LastErrorCode;

namespace {

struct State {
    bool reportStarted;
    bool ending;
    bool consoleRestored;
} state{};

// The user's machine back, each part once, whichever way the end comes (a
// Ctrl-C at the key prompt included): the display first, then what the
// machine state holds. Only what was changed is given back.
KAV_RESIDENT void GiveBackEverything() {
    if (ScreenUsed() && !state.consoleRestored) {
        state.consoleRestored = true;
        RestoreConsole();
    }
    GiveBackAtEnd();
}

}  // namespace

void ResetEnd() {
    LastErrorCode = 0;
    state = State{};
}

KAV_RESIDENT std::uint8_t ReturnCodeOf(MessageCode code) {
    // A numbered error ends with its number (every one raised is 1-255).
    if ((code & 0xFF00) == NumberedError) return static_cast<std::uint8_t>(code);
    return 255;
}

KAV_RESIDENT void ReportError(MessageCode code) {
    // A failure while the report is being written or the program is being
    // ended (a critical error on redirected output, say) does not start the
    // report again: the program ends at once with the first report's code.
    if (state.reportStarted) ExitProgram(ReturnCodeOf(LastErrorCode));
    state.reportStarted = true;
    LastErrorCode = code;
    // Temporary texts are dropped, not gathered: the text space may be what failed.
    DropTemporaries();
    ResetFloatSupport();
    WriteReport(code, ProgramCallSite());
    ExitProgram(ReturnCodeOf(code));
}

KAV_RESIDENT void CloseFiles(std::uint16_t, ...) { KAV_RUNTIME_ENTRY(); }

KAV_RESIDENT void EndProgram() {
    KAV_RUNTIME_ENTRY();
    ExitProgram(CommandReturnCode);
}

KAV_RESIDENT void ExitProgram(std::uint8_t exitCode) {
    // After a failure of the start-up or of DOS's memory service no key is
    // asked for.
    bool systemFailure = (LastErrorCode & 0xFF00) >= 0x9800;
    if (!state.ending) {
        state.ending = true;
        if (!systemFailure && LastErrorCode != 0 && RedirectFlags == 0) WriteKeyPrompt();
    }
    GiveBackEverything();
    dos::Terminate(exitCode);
}

KAV_RESIDENT void entry::BreakTaken(std::uint8_t returnCode) {
    // Everything the program changed goes back before the end, so that no
    // vector is left pointing into memory that DOS takes back.
    state.ending = true;
    GiveBackEverything();
    dos::Terminate(returnCode);
}
