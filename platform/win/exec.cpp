// Load and execute on Windows: the interpreter started with CreateProcess
// on the same console and waited for.
#include <cstring>

#include "platform/win/win.h"

namespace {

// What 4Dh gives for the child's exit code. A code above 255 (an exception,
// or 0xC000013A for a child that Ctrl-C ended) does not fit a DOS return
// code and is 255: a failure is never read as success.
dos::ChildEnd EndOf(DWORD code) {
    if (code <= 255) return {static_cast<std::uint8_t>(code), 0};
    return {255, static_cast<std::uint8_t>(code == STATUS_CONTROL_C_EXIT ? 1 : 0)};
}

// DOS's own name for its interpreter in the root directory, which 64-bit
// Windows does not have: cmd.exe from the system directory serves it.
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

// The one line on standard error that names the program kav tried and why
// it could not start; standard output keeps only the program's report.
void ReportCannotRun(const char* path, std::size_t length, DWORD error) {
    HANDLE err = win::StandardHandle(2);
    if (err == INVALID_HANDLE_VALUE || !err) return;
    static constexpr char lead[] = "kav: cannot run ";
    win::WriteAll(err, lead, sizeof lead - 1);
    win::WriteAll(err, path, length);
    win::WriteAll(err, ": ", 2);
    char reason[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason,
                             sizeof reason, nullptr);
    while (n > 0 && (reason[n - 1] == '\r' || reason[n - 1] == '\n' || reason[n - 1] == ' ')) --n;
    if (n == 0) {
        // No text for it: "error N".
        char digits[10];
        int count = 0;
        do digits[count++] = static_cast<char>('0' + error % 10);
        while ((error /= 10) != 0);
        static constexpr char word[] = "error ";
        std::memcpy(reason, word, sizeof word - 1);
        n = sizeof word - 1;
        while (count) reason[n++] = digits[--count];
    }
    win::WriteAll(err, reason, n);
    win::WriteAll(err, "\r\n", 2);
}

std::uint16_t CannotRun(const char* path, std::size_t length, DWORD error) {
    ReportCannotRun(path, length, error);
    std::uint16_t code = DosErrorOf(error);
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
// than Windows takes is refused whole.
std::uint16_t LoadAndExecute(FarPointer pathPointer, const ExecParameterBlock& block) {
    char path[MAX_PATH];
    hosted::ProgramPath copied = hosted::CopyProgramPath(pathPointer, path, sizeof path, false);
    if (copied.result == hosted::ProgramPath::NotFound) {
        hosted::SetExtendedError(ErrorFileNotFound);
        return ErrorFileNotFound;
    }
    if (copied.result == hosted::ProgramPath::TooLong)
        return CannotRun(copied.text, copied.length, ERROR_FILENAME_EXCED_RANGE);
    std::size_t length = copied.length;
    if (length == 0) return CannotRun(path, 0, ERROR_FILE_NOT_FOUND);
    if (hosted::IsDefaultInterpreter(path, '\\') && !SystemInterpreter(path))
        return CannotRun(path, length, ERROR_FILE_NOT_FOUND);

    std::size_t count = 0;
    const char* tail = hosted::CommandTail(block.commandTail, count);
    char commandLine[MAX_PATH + 3 + 128];
    std::size_t at = 0;
    commandLine[at++] = '"';
    std::memcpy(commandLine + at, path, length);
    at += length;
    commandLine[at++] = '"';
    if (count > 0) {
        commandLine[at++] = ' ';
        std::memcpy(commandLine + at, tail, count);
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
        win::LeaveBreakToChild(false, false);
        return CannotRun(path, length, error);
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code;
    hosted::SetChildEnd(GetExitCodeProcess(child.hProcess, &code) ? EndOf(code) : dos::ChildEnd{255, 0});
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    win::LeaveBreakToChild(false);
    return 0;
}

}  // namespace dos
