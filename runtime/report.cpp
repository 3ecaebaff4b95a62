#include "runtime/report.h"

#include "runtime/console.h"
#include "runtime/messages.h"
#include "platform/resident.h"

namespace {

// Every character of a report goes out through direct console output.
KAV_RESIDENT void Put(const Text& text) {
    for (std::uint16_t i = 0; i < text.length; ++i) dos::DirectConsoleOutput(text.chars[i]);
}

KAV_RESIDENT void PutLineEnd() {
    dos::DirectConsoleOutput(13);
    dos::DirectConsoleOutput(10);
    NextRow();
}

KAV_RESIDENT void PutHexWord(std::uint16_t value) {
    for (int shift = 12; shift >= 0; shift -= 4) {
        std::uint8_t digit = value >> shift & 0xF;
        dos::DirectConsoleOutput(static_cast<std::uint8_t>(digit < 10 ? '0' + digit : 'A' + digit - 10));
    }
}

}  // namespace

KAV_RESIDENT void WriteReport(MessageCode code, FarPointer location) {
    PutLineEnd();
    Put(MessageText(code));
    if (code < 0x9400) {
        Put(MessageText(InPart));
        Put(MessageText(ModulePart));
        Put(ModuleNameField());
        Put(MessageText(AtAddressPart));
        PutHexWord(FarSegment(location));
        dos::DirectConsoleOutput(':');
        PutHexWord(FarOffset(location));
    }
    PutLineEnd();
}

KAV_RESIDENT void WriteKeyPrompt() {
    PutLineEnd();
    Put(MessageText(KeyPrompt));
    // The short wait before the key is read: keys typed during it are thrown
    // away with the type-ahead.
    for (int pass = 0; pass < 200; ++pass)
        for (int count = 1000; count > 0; --count) asm volatile("");
    dos::FlushAndReadKey();
    PutLineEnd();
}
