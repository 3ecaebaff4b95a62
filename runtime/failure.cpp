#include "runtime/failure.h"

#include "runtime/call_site.h"
#include "runtime/end.h"
#include "platform/resident.h"

// Number 11 becomes 0x100B; ReturnCodeOf takes the low byte back out as the exit code.
KAV_RESIDENT void RaiseError(std::uint8_t number) { ReportError(static_cast<MessageCode>(NumberedError + number)); }

KAV_RESIDENT void RaiseFatal(MessageCode code) { ReportError(code); }

// Faults end the program like any other failure, located at the program's
// call when they are taken inside a run-time operation.
KAV_RESIDENT void entry::FaultTaken(entry::Fault fault, FarPointer location) {
    bool inside = NoteFaultSite(location);
    switch (fault) {
        case Fault::DivideError: RaiseError(error::DivisionByZero);
        case Fault::Overflow: RaiseError(inside ? error::IllegalFunctionCall : error::Overflow);
        case Fault::FloatInvalid: RaiseError(error::Overflow);
        case Fault::FloatDivideByZero: RaiseError(error::DivisionByZero);
        case Fault::FloatOverflow: RaiseError(error::Overflow);
    }
    RaiseError(error::Overflow);
}

KAV_RESIDENT void entry::CriticalErrorTaken(std::uint8_t errorCode, bool notDisk, std::uint16_t deviceAttribute) {
    constexpr std::uint8_t WriteProtected = 0, UnknownUnit = 1, NotReady = 2, UnknownMedia = 7,
                           OutOfPaper = 9, WriteFault = 0x0A;
    // A character device's failure: DOS's flag set and bit 7 of the
    // device's attribute word clear.
    bool characterDevice = notDisk && !(deviceAttribute & 0x0080);
    // The extended error exists from DOS 3 on; 0x20 and 0x21 win over whatever errorCode says.
    if (dos::GetVersion().major >= 3) {
        std::uint16_t extended = dos::GetExtendedError();
        if (extended == 0x20 || extended == 0x21) RaiseError(70);
    }
    switch (errorCode) {
        case WriteProtected:
            // Done before the report, as nothing after RaiseError runs.
            dos::DiskReset();
            RaiseError(70);
        case UnknownUnit: RaiseError(68);
        case OutOfPaper: RaiseError(27);
        case WriteFault: RaiseError(25);
        case NotReady: RaiseError(characterDevice ? 24 : 71);
        case UnknownMedia:
            // A character device with this code ends as error 57, like the codes not listed.
            if (!characterDevice) RaiseError(72);
            break;
        default: break;
    }
    RaiseError(57);
}
