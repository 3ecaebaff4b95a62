#include "runtime/messages.h"

#include <array>
#include <cstddef>
#include <string_view>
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

constexpr std::size_t PackedSize() {
    std::size_t size = 0;
    for (const Message& m : MessageList) size += 3 + m.text.size();
    return size;
}

// Each message as its code (low byte first), its length and its characters.
constexpr std::array<std::uint8_t, PackedSize()> Pack() {
    std::array<std::uint8_t, PackedSize()> packed{};
    std::size_t at = 0;
    for (const Message& m : MessageList) {
        packed[at++] = static_cast<std::uint8_t>(m.code);
        packed[at++] = static_cast<std::uint8_t>(m.code >> 8);
        packed[at++] = static_cast<std::uint8_t>(m.text.size());
        for (char c : m.text) packed[at++] = static_cast<std::uint8_t>(c);
    }
    return packed;
}

KAV_RESIDENT_DATA constexpr std::array<std::uint8_t, PackedSize()> PackedMessages = Pack();

}  // namespace

KAV_RESIDENT Text MessageText(MessageCode code) {
    const std::uint8_t* m = PackedMessages.data();
    const std::uint8_t* end = m + PackedMessages.size();
    for (; m < end; m += 3 + m[2])
        if ((m[0] | m[1] << 8) == code) return Text{m[2], m + 3};
    return MessageText(UnprintableError);  // in the table, so this ends
}

KAV_RESIDENT Text ModuleNameField() { return ConstantText("!KAV    "); }
