// The program's own code locations on POSIX.
#include "platform/posix/posix.h"

extern "C" const char __ehdr_start[];  // the executable's ELF header: its image's start

namespace machine {

// The offset from the start of the executable's image, so that
// `addr2line -e kav 0xOFFSET` names the line.
FarPointer LocateCode(const void* address) {
    return static_cast<FarPointer>(reinterpret_cast<std::uintptr_t>(address) -
                                   reinterpret_cast<std::uintptr_t>(__ehdr_start));
}

}  // namespace machine
