// The program's own code locations on Windows.
#include "platform/win/win.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;  // the start of kav.exe's image, wherever it was loaded

namespace machine {

// The offset from the image base: add the base kav.exe was linked for
// (`objdump -p kav.exe | grep ImageBase`) and addr2line names the line.
FarPointer LocateCode(const void* address) {
    return static_cast<FarPointer>(reinterpret_cast<std::uintptr_t>(address) -
                                   reinterpret_cast<std::uintptr_t>(&__ImageBase));
}

}  // namespace machine
