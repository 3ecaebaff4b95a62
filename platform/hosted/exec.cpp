// What load-and-execute does alike on every hosted build: the program's path
// copied out of far memory, and the child's end kept for 4Dh.
#include "platform/hosted/hosted.h"

#include <algorithm>

namespace {

dos::ChildEnd childEnd;

}  // namespace

namespace hosted {

ProgramPath CopyProgramPath(FarPointer pointer, char* path, std::size_t size, bool slashes) {
    std::size_t room = 0;
    const std::uint8_t* source = Resolve(pointer, room);
    if (!source) return {ProgramPath::NotFound, nullptr, 0};
    std::size_t length = 0;
    while (length < room && source[length]) {
        // One byte is kept for the closing zero, so a size of 80 takes 79 characters; size must be
        // at least 1, or size - 1 wraps.
        if (length == size - 1) {
            // Counting goes on in far memory, where the result's text then points; path is left
            // without a closing zero.
            std::size_t given = length;
            while (given < room && source[given]) ++given;
            return {ProgramPath::TooLong, reinterpret_cast<const char*>(source), given};
        }
        char c = static_cast<char>(source[length]);
        path[length++] = slashes && c == '\\' ? '/' : c;
    }
    path[length] = 0;
    return {ProgramPath::Copied, path, length};
}

bool IsDefaultInterpreter(const char* path, char separator) {
    static constexpr char name[] = "?COMMAND.COM";
    if (path[0] != separator) return false;
    // sizeof counts the closing zero, so a longer name fails and a shorter path stops at its own
    // zero; the ? fills the separator's place and is never compared.
    for (std::size_t i = 1; i < sizeof name; ++i) {
        char c = path[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != name[i]) return false;
    }
    return true;
}

const char* CommandTail(FarPointer pointer, std::size_t& length) {
    std::size_t room = 0;
    const std::uint8_t* tail = Resolve(pointer, room);
    length = 0;
    if (!tail || room == 0) return nullptr;
    // The count byte itself takes one of room: a count of 200 with room 51 gives 50.
    length = std::min<std::size_t>({tail[0], 127, room - 1});
    return reinterpret_cast<const char*>(tail + 1);
}

void SetChildEnd(dos::ChildEnd end) { childEnd = end; }

}  // namespace hosted

namespace dos {

ChildEnd GetChildReturnCode() {
    ChildEnd end = childEnd;
    childEnd = {0};
    return end;
}

}  // namespace dos
