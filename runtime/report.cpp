#include "runtime/report.h"

#include "runtime/console.h"
#include "runtime/machine_state.h"
#include "runtime/messages.h"
#include "runtime/numbers.h"
#include "runtime/startup.h"
#include "runtime/text.h"

MessageCode LastErrorCode;

namespace {

int runtimeDepth;
FarPointer callSite;
int reportsStarted;

// Every character of a report goes out through direct console output.
void Put(const Text& text) {
    for (std::uint16_t i = 0; i < text.length; ++i) dos::DirectConsoleOutput(text.chars[i]);
}

void PutLineEnd() {
    dos::DirectConsoleOutput(13);
    dos::DirectConsoleOutput(10);
    NextRow();
}

void PutHexWord(std::uint16_t value) {
    for (int shift = 12; shift >= 0; shift -= 4) {
        std::uint8_t digit = value >> shift & 0xF;
        dos::DirectConsoleOutput(static_cast<std::uint8_t>(digit < 10 ? '0' + digit : 'A' + digit - 10));
    }
}

}  // namespace

RuntimeEntry::RuntimeEntry(const void* returnAddress) {
    if (runtimeDepth++ == 0) callSite = machine::LocateCode(returnAddress);
}

RuntimeEntry::~RuntimeEntry() { --runtimeDepth; }

void ResetErrorReport() {
    LastErrorCode = 0;
    reportsStarted = 0;
}

FarPointer ProgramCallSite() { return callSite; }
bool InsideRuntime() { return runtimeDepth > 0; }

std::uint8_t ReturnCodeOf(MessageCode code) {
    // 0 is a normal end: an error numbered 0 is reported as a failure too.
    if ((code & 0xFF00) == NumberedError && (code & 0xFF) != 0) return static_cast<std::uint8_t>(code);
    return 255;
}

void RaiseError(std::uint8_t number) { ReportError(static_cast<MessageCode>(NumberedError + number)); }

void RaiseFatal(MessageCode code) { ReportError(code); }

void ReportError(MessageCode code) {
    // A failure while the report is being written or the program is being
    // ended (a critical error on redirected output, say) does not start the
    // report again: the program ends at once with the first report's code.
    if (reportsStarted++ > 0) ExitProgram(ReturnCodeOf(LastErrorCode));
    LastErrorCode = code;
    // Temporary texts are dropped, not gathered: the text space may be what failed.
    DropTemporaries();
    ResetFloatSupport();
    PutLineEnd();
    Put(MessageText(code));
    if (code < 0x9400) {
        Put(MessageText(InPart));
        Put(MessageText(ModulePart));
        Put(ModuleNameField());
        Put(MessageText(AtAddressPart));
        PutHexWord(FarSegment(callSite));
        dos::DirectConsoleOutput(':');
        PutHexWord(FarOffset(callSite));
    }
    PutLineEnd();
    ExitProgram(ReturnCodeOf(code));
}

void ShowKeyPrompt() {
    PutLineEnd();
    Put(MessageText(KeyPrompt));
    // The short wait before the key is read: keys typed during it are thrown
    // away with the type-ahead.
    for (int pass = 0; pass < 200; ++pass)
        for (int count = 1000; count > 0; --count) asm volatile("");
    dos::FlushAndReadKey();
    PutLineEnd();
}

// Faults end the program like any other failure, located at the program's
// call when they are taken inside a run-time operation.
void entry::FaultTaken(entry::Fault fault, FarPointer location) {
    bool inside = InsideRuntime();
    if (!inside) callSite = location;
    switch (fault) {
        case Fault::DivideError: RaiseError(error::DivisionByZero);
        case Fault::Overflow: RaiseError(inside ? error::IllegalFunctionCall : error::Overflow);
        case Fault::FloatInvalid: RaiseError(error::Overflow);
        case Fault::FloatDivideByZero: RaiseError(error::DivisionByZero);
        case Fault::FloatOverflow: RaiseError(error::Overflow);
    }
    RaiseError(error::Overflow);
}

void entry::CriticalErrorTaken(std::uint8_t errorCode, bool notDisk, std::uint16_t deviceAttribute) {
    constexpr std::uint8_t WriteProtected = 0, UnknownUnit = 1, NotReady = 2, UnknownMedia = 7,
                           OutOfPaper = 9, WriteFault = 0x0A;
    // A character device's failure: DOS's flag set and bit 7 of the
    // device's attribute word clear.
    bool characterDevice = notDisk && !(deviceAttribute & 0x0080);
    if (dos::GetVersion().major >= 3) {
        std::uint16_t extended = dos::GetExtendedError();
        if (extended == 0x20 || extended == 0x21) RaiseError(70);
    }
    switch (errorCode) {
        case WriteProtected:
            dos::DiskReset();
            RaiseError(70);
        case UnknownUnit: RaiseError(68);
        case OutOfPaper: RaiseError(27);
        case WriteFault: RaiseError(25);
        case NotReady: RaiseError(characterDevice ? 24 : 71);
        case UnknownMedia:
            if (!characterDevice) RaiseError(72);
            break;
        default: break;
    }
    RaiseError(57);
}
