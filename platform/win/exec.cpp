// Load and execute on Windows: the interpreter started with CreateProcess
// on the same console and waited for.
#include <cstring>
#include <cwchar>

#include "platform/hosted/dry_run.h"
#include "platform/hosted/options.h"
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
bool SystemInterpreter(wchar_t (&path)[MAX_PATH]) {
    static constexpr wchar_t shell[] = L"\\cmd.exe";
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n + sizeof shell / sizeof shell[0] > MAX_PATH) return false;
    std::wmemcpy(path + n, shell, sizeof shell / sizeof shell[0]);
    return true;
}

// Whether the interpreter is cmd.exe: the path's file name, in any case.
bool IsCmd(const wchar_t* path) {
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/' || *p == L':') name = p + 1;
    return _wcsicmp(name, L"cmd.exe") == 0;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Where the command's first word ends when the tail is "/C COPY ...", the
// word COPY in any case; 0 for any other tail.
std::size_t CopyWordEnd(const wchar_t* tail, std::size_t count) {
    if (count < 2 || tail[0] != L'/' || (tail[1] != L'C' && tail[1] != L'c')) return 0;
    std::size_t at = 2;
    while (at < count && IsBlank(tail[at])) ++at;
    if (count - at < 4 || _wcsnicmp(tail + at, L"copy", 4) != 0) return 0;
    at += 4;
    return at == count || IsBlank(tail[at]) ? at : 0;
}

// The DOS code of a failed start: Windows' own codes for a file or path not
// found and for access denied are DOS's; the others that a start can give
// are folded into the codes that load-and-execute knows.
std::uint16_t DosErrorOf(DWORD error) {
    switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NO_SYSTEM_RESOURCES: return dos::ErrorNotEnoughMemory;
    case ERROR_FILE_NOT_FOUND: return dos::ErrorFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY: return hosted::ErrorPathNotFound;
    case ERROR_ACCESS_DENIED: return hosted::ErrorAccessDenied;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_BAD_FORMAT: return hosted::ErrorInvalidFormat;
    default: return hosted::ErrorInvalidFunction;
    }
}

// A path on standard error: on a console as Windows has it, elsewhere in
// the ANSI code page.
void WritePath(HANDLE err, const wchar_t* path, std::size_t length) {
    DWORD written;
    if (win::IsConsole(err)) {
        WriteConsoleW(err, path, static_cast<DWORD>(length), &written, nullptr);
        return;
    }
    char text[4 * MAX_PATH];
    int n = length == 0 ? 0
                        : WideCharToMultiByte(CP_ACP, 0, path, static_cast<int>(length), text, sizeof text, nullptr,
                                              nullptr);
    win::WriteAll(err, text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

void WritePath(HANDLE err, const char* path, std::size_t length) { win::WriteAll(err, path, length); }

// Windows' text for `error` in `reason`, without its line end: "error N"
// when it has none. Gives its length.
DWORD ReasonOf(DWORD error, char (&reason)[256]) {
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason,
                             sizeof reason, nullptr);
    while (n > 0 && (reason[n - 1] == '\r' || reason[n - 1] == '\n' || reason[n - 1] == ' ')) --n;
    if (n == 0) {
        char digits[10];
        int count = 0;
        do digits[count++] = static_cast<char>('0' + error % 10);
        while ((error /= 10) != 0);
        static constexpr char word[] = "error ";
        std::memcpy(reason, word, sizeof word - 1);
        n = sizeof word - 1;
        while (count) reason[n++] = digits[--count];
    }
    return n;
}

// The failed start named on standard error (when there is one) and its DOS code given.
template <typename Char>
std::uint16_t CannotRun(const Char* path, std::size_t length, DWORD error) {
    HANDLE err = win::StandardHandle(2);
    bool usable = err != INVALID_HANDLE_VALUE && err;
    char reason[256];
    DWORD n = ReasonOf(error, reason);
    auto write = [&](const char* bytes, std::size_t count) {
        if (usable) win::WriteAll(err, bytes, count);
    };
    auto writePath = [&] {
        if (usable) WritePath(err, path, length);
    };
    return hosted::CannotRun(write, writePath, reason, n, "\r\n", DosErrorOf(error));
}

// The standard handles passed on as they are, so that the child writes
// where the program writes.
void InheritStandardHandles(STARTUPINFOW& startup) {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    HANDLE* slots[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
    for (std::uint16_t n = 0; n < 3; ++n) {
        HANDLE h = win::StandardHandle(n);
        *slots[n] = h;
        if (h != INVALID_HANDLE_VALUE && h) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
}

// The interpreter's command line: the path in quotes and the command tail's
// text ("/C" and the command). For cmd.exe two switches are added, so that
// it does what COMMAND.COM does unasked:
//   /D before /C: the registry's AutoRun commands are not run before the
//      command (a "cd" there would move the copy to another folder, a "cls"
//      would wipe the day line);
//   /Y after COPY: an existing target is replaced without asking, whatever
//      COPYCMD holds (a switch on the command line overrides it). cmd.exe
//      asks "Overwrite ...? (Yes/No/All)" for a COPY that is not run from a
//      batch file, and nobody answers a scheduled task: it would wait for
//      ever. The files, and every other switch of COPYCMD, stay as they were.
// Every other interpreter gets the tail as it is.
void BuildCommandLine(wchar_t* line, const wchar_t* path, std::size_t length, const char* tail, std::size_t count) {
    wchar_t text[128];
    int n = count == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, tail, static_cast<int>(count), text, 128);
    std::size_t wide = n > 0 ? static_cast<std::size_t>(n) : 0;
    bool cmd = IsCmd(path);
    std::size_t at = 0;
    line[at++] = L'"';
    std::wmemcpy(line + at, path, length);
    at += length;
    line[at++] = L'"';
    if (wide == 0) {
        line[at] = 0;
        return;
    }
    if (cmd) {
        std::wmemcpy(line + at, L" /D", 3);
        at += 3;
    }
    line[at++] = L' ';
    std::size_t copy = cmd ? CopyWordEnd(text, wide) : 0;
    std::wmemcpy(line + at, text, copy ? copy : wide);
    at += copy ? copy : wide;
    if (copy) {
        std::wmemcpy(line + at, L" /Y", 3);
        at += 3;
        std::wmemcpy(line + at, text + copy, wide - copy);
        at += wide - copy;
    }
    line[at] = 0;
}

}  // namespace

namespace dos {

// The interpreter is started with the wide-character functions, as the
// environment names it: a path in a folder named in a script that the ANSI
// code page lacks is started as written. The environment is passed on
// unchanged. While the child runs, Ctrl-C and Ctrl-Break are the child's to
// answer. A path longer than Windows takes is refused whole.
std::uint16_t LoadAndExecute(FarPointer pathPointer, const ExecParameterBlock& block) {
    char ansi[2 * MAX_PATH];
    hosted::ProgramPath copied = hosted::CopyProgramPath(pathPointer, ansi, sizeof ansi, false);
    if (copied.result == hosted::ProgramPath::NotFound) {
        hosted::SetExtendedError(ErrorFileNotFound);
        return ErrorFileNotFound;
    }
    std::size_t room = 0;
    const wchar_t* value = win::ValueAt(hosted::Resolve(pathPointer, room));
    wchar_t path[MAX_PATH];
    std::size_t length;
    if (value) {
        length = std::wcslen(value);
        if (length >= MAX_PATH) return CannotRun(value, length, ERROR_FILENAME_EXCED_RANGE);
        std::wmemcpy(path, value, length + 1);
    } else {
        if (copied.result == hosted::ProgramPath::TooLong)
            return CannotRun(copied.text, copied.length, ERROR_FILENAME_EXCED_RANGE);
        int n = copied.length == 0 ? 0
                                   : MultiByteToWideChar(CP_ACP, 0, ansi, static_cast<int>(copied.length), path,
                                                         MAX_PATH - 1);
        if (copied.length > 0 && n <= 0) return CannotRun(ansi, copied.length, ERROR_FILENAME_EXCED_RANGE);
        length = static_cast<std::size_t>(n);
        path[length] = 0;
    }
    if (length == 0) return CannotRun(path, 0, ERROR_FILE_NOT_FOUND);
    if (copied.result == hosted::ProgramPath::Copied && hosted::IsDefaultInterpreter(ansi, '\\')) {
        if (!SystemInterpreter(path)) return CannotRun(path, length, ERROR_FILE_NOT_FOUND);
        length = std::wcslen(path);
    }

    std::size_t count = 0;
    const char* tail = hosted::CommandTail(block.commandTail, count);
    wchar_t commandLine[MAX_PATH + 2 + 3 + 1 + 128 + 3 + 1];
    BuildCommandLine(commandLine, path, length, tail, count);
    if (hosted::DryRun()) {
        char shown[4 * (sizeof commandLine / sizeof *commandLine)];
        int n = WideCharToMultiByte(CP_ACP, 0, commandLine, -1, shown, sizeof shown, nullptr, nullptr);
        return hosted::ShowDryRun(shown, n > 1 ? static_cast<std::size_t>(n - 1) : 0);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    InheritStandardHandles(startup);
    PROCESS_INFORMATION child{};
    win::LeaveBreakToChild(true);
    if (!CreateProcessW(path, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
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
