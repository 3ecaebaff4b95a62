// Load and execute on Windows: the interpreter started with CreateProcess
// on the same console and waited for.
#include <cstring>

#include "platform/win/win.h"

namespace {

DWORD childReturnCode;

// DOS's own name for its interpreter in the root directory, which 64-bit
// Windows does not have: cmd.exe from the system directory serves it.
bool IsDefaultInterpreter(const char* path) {
    static constexpr char name[] = "\\COMMAND.COM";
    for (std::size_t i = 0; i < sizeof name; ++i) {
        char c = path[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != name[i]) return false;
    }
    return true;
}

bool SystemInterpreter(char (&path)[MAX_PATH]) {
    static constexpr char shell[] = "\\cmd.exe";
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n + sizeof shell > MAX_PATH) return false;
    std::memcpy(path + n, shell, sizeof shell);
    return true;
}

// Windows' error codes up to 18 are DOS's own; the others that a start can
// give are folded into the DOS codes that load-and-execute knows.
std::uint16_t DosErrorOf(DWORD error) {
    switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NO_SYSTEM_RESOURCES: return dos::ErrorNotEnoughMemory;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED: return static_cast<std::uint16_t>(error);
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY: return ERROR_PATH_NOT_FOUND;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_BAD_FORMAT: return 11;  // invalid format
    default: return 1;
    }
}

std::uint16_t Refused(std::uint16_t code) {
    hosted::SetExtendedError(code);
    return code;
}

// The standard handles passed on as they are, so that the child writes
// where the program writes.
void InheritStandardHandles(STARTUPINFOA& startup) {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    HANDLE* slots[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
    for (std::uint16_t n = 0; n < 3; ++n) {
        HANDLE h = win::StandardHandle(n);
        *slots[n] = h;
        if (h != INVALID_HANDLE_VALUE && h) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
}

}  // namespace

namespace dos {

// The command line is the path in quotes and the command tail's text
// ("/C" and the command); the environment is passed on unchanged. While the
// child runs, Ctrl-C and Ctrl-Break are the child's to answer. A path longer
// than Windows takes is refused rather than cut short.
std::uint16_t LoadAndExecute(FarPointer pathPointer, const ExecParameterBlock& block) {
    std::size_t room = 0;
    const std::uint8_t* source = hosted::Resolve(pathPointer, room);
    if (!source) return Refused(ErrorFileNotFound);
    char path[MAX_PATH];
    std::size_t length = 0;
    while (length < room && source[length]) {
        if (length == sizeof path - 1) return Refused(ERROR_PATH_NOT_FOUND);
        path[length] = static_cast<char>(source[length]);
        ++length;
    }
    path[length] = 0;
    if (length == 0) return Refused(ErrorFileNotFound);
    if (IsDefaultInterpreter(path) && !SystemInterpreter(path)) return Refused(ErrorFileNotFound);

    std::size_t tailRoom = 0;
    const std::uint8_t* tail = hosted::Resolve(block.commandTail, tailRoom);
    std::size_t count = tail && tailRoom > 0 ? tail[0] : 0;
    if (count > 127) count = 127;
    if (tail && count + 1 > tailRoom) count = tailRoom - 1;
    char commandLine[MAX_PATH + 3 + 128];
    std::size_t at = 0;
    commandLine[at++] = '"';
    std::memcpy(commandLine + at, path, length);
    at += length;
    commandLine[at++] = '"';
    if (count > 0) {
        commandLine[at++] = ' ';
        std::memcpy(commandLine + at, tail + 1, count);
        at += count;
    }
    commandLine[at] = 0;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    InheritStandardHandles(startup);
    PROCESS_INFORMATION child{};
    win::LeaveBreakToChild(true);
    if (!CreateProcessA(path, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
        DWORD error = GetLastError();
        win::LeaveBreakToChild(false);
        return Refused(DosErrorOf(error));
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    if (!GetExitCodeProcess(child.hProcess, &childReturnCode)) childReturnCode = 0;
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    win::LeaveBreakToChild(false);
    return 0;
}

}  // namespace dos
