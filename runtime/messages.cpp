#include "runtime/messages.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "runtime/error_codes.h"
#include "platform/resident.h"

namespace {

struct Message {
    MessageCode code;
    std::string_view text;
};

// The numbers that name operations this program does not have share one
// wording, so that no report speaks of a facility that is not there.
constexpr std::string_view Unsupported = "Unsupported operation";

// Sorted by code. Only the compiler reads this list: the program holds it
// packed, below.
constexpr Message MessageList[] = {
    {0x1002, "Syntax error"},
    {0x1003, Unsupported},
    {0x1004, Unsupported},
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x1007, "Out of memory"},
    {0x1009, "Subscript out of range"},
    {0x100A, "Duplicate definition"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {0x100E, "Out of string space"},
    {0x1010, "String formula too complex"},
    {0x1013, Unsupported},
    {0x1014, Unsupported},
    {0x1018, "Device timeout"},
    {0x1019, "Device fault"},
    {0x101B, "Out of paper"},
    {0x1027, Unsupported},
    {0x1028, "Variable required"},
    {0x1032, Unsupported},
    {0x1033, "Internal error"},
    {0x1034, "Bad file name or number"},
    {0x1035, "File not found"},
    {0x1036, "Bad file mode"},
    {0x1037, "File already open"},
    {0x1038, Unsupported},
    {0x1039, "Device I/O error"},
    {0x103A, "File already exists"},
    {0x103B, "Bad record length"},
    {0x103D, "Disk full"},
    {0x103E, "Input past end of file"},
    {0x103F, "Bad record number"},
    {0x1040, "Bad file name"},
    {0x1043, "Too many files"},
    {0x1044, "Device unavailable"},
    {0x1045, "Communication-buffer overflow"},
    {0x1046, "Permission denied"},
    {0x1047, "Disk not ready"},
    {0x1048, "Disk-media error"},
    {0x1049, "Advanced feature unavailable"},
    {0x104A, "Rename across disks"},
    {0x104B, "Path/File access error"},
    {0x104C, "Path not found"},
    {0x10FF, "Unprintable error"},
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x9000, "String space corrupt"},
    {0x9800, "Requires DOS 2.10 or later"},
    {0x9802, "Out of memory"},
    {0x9803, "DOS memory-arena error"},
    {0x9804, "Far heap corrupt"},
};

// What can be reported once the transient part has gone (KAV.COM gives it
// back when the child is to run, and packs the live texts onto it): the
// failures of the hand-over and the return (5, 7 and the fatal memory and
// text space errors), the faults (5, 6, 11), the critical errors (24, 25,
// 27, 57, 68, 70, 71, 72) and the report's own pieces. These messages stay
// resident; the others are there until the hand-over only.
constexpr MessageCode Kept[] = {
    0x1005, 0x1006, 0x1007, 0x100B, 0x1018, 0x1019, 0x101B, 0x1039, 0x1044, 0x1046, 0x1047, 0x1048,
    UnprintableError, KeyPrompt, InPart, ModulePart, AtAddressPart, TextSpaceCorrupt, MemoryArenaError,
    FarHeapCorrupt,
};

constexpr bool IsKept(MessageCode code) {
    for (MessageCode k : Kept)
        if (k == code) return true;
    return false;
}

constexpr bool EveryKeptCodeHasAMessage() {
    for (MessageCode k : Kept) {
        bool found = false;
        for (const Message& m : MessageList) found = found || m.code == k;
        if (!found) return false;
    }
    return true;
}
static_assert(EveryKeptCodeHasAMessage());

constexpr std::size_t PackedSize(bool kept) {
    std::size_t size = 0;
    for (const Message& m : MessageList)
        if (IsKept(m.code) == kept) size += 3 + m.text.size();
    return size;
}

// Each message as its code (low byte first), its length and its characters.
template <bool kept>
constexpr std::array<std::uint8_t, PackedSize(kept)> Pack() {
    std::array<std::uint8_t, PackedSize(kept)> packed{};
    std::size_t at = 0;
    for (const Message& m : MessageList) {
        if (IsKept(m.code) != kept) continue;
        packed[at++] = static_cast<std::uint8_t>(m.code);
        packed[at++] = static_cast<std::uint8_t>(m.code >> 8);
        packed[at++] = static_cast<std::uint8_t>(m.text.size());
        for (char c : m.text) packed[at++] = static_cast<std::uint8_t>(c);
    }
    return packed;
}

KAV_RESIDENT_DATA constexpr auto KeptMessages = Pack<true>();
constexpr auto OtherMessages = Pack<false>();

// The other messages while they are there: resident code reaches them only
// through these, set at start-up.
const std::uint8_t* others;
const std::uint8_t* othersEnd;

KAV_RESIDENT const std::uint8_t* Find(const std::uint8_t* m, const std::uint8_t* end, MessageCode code) {
    for (; m < end; m += 3 + m[2])
        if ((m[0] | m[1] << 8) == code) return m;
    return nullptr;
}

}  // namespace

void ResetMessages() {
    others = OtherMessages.data();
    othersEnd = others + OtherMessages.size();
}

KAV_RESIDENT void ForgetTransientMessages() { others = othersEnd = nullptr; }

KAV_RESIDENT Text MessageText(MessageCode code) {
    const std::uint8_t* m = Find(KeptMessages.data(), KeptMessages.data() + KeptMessages.size(), code);
    if (!m) m = Find(others, othersEnd, code);
    if (!m) return MessageText(UnprintableError);  // kept, so this ends
    return Text{m[2], m + 3};
}

KAV_RESIDENT Text ModuleNameField() { return ConstantText("!KAV    "); }
