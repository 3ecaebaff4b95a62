// Load and execute on Windows: the interpreter started with CreateProcess
// on the same console and waited for.
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "platform/hosted/dry_run.h"
#include "platform/hosted/options.h"
#include "platform/win/win.h"

namespace {

// What 4Dh gives for the child's exit code. A code above 255 (an exception,
// or 0xC000013A for a child that Ctrl-C ended) does not fit a DOS return
// code and is 255: a failure is never read as success.
dos::ChildEnd EndOf(DWORD code) {
    if (code <= 255) return {static_cast<std::uint8_t>(code)};
    return {255};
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

// Whether a file name is cmd.exe as Windows reads names: case ignored,
// trailing blanks and dots dropped ("cmd.exe " and "cmd.exe." open cmd.exe).
bool NamesCmd(const wchar_t* path) {
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/' || *p == L':') name = p + 1;
    std::size_t length = std::wcslen(name);
    while (length > 0 && (name[length - 1] == L' ' || name[length - 1] == L'.')) --length;
    return length == 7 && _wcsnicmp(name, L"cmd.exe", 7) == 0;
}

// Whether the interpreter is cmd.exe: the final path of the file that will
// run, as Windows resolves it (an 8.3 short name, a symbolic link, trailing
// blanks and dots), when the file can be opened; else the name as written.
bool IsCmd(const wchar_t* path) {
    HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        wchar_t resolved[MAX_PATH + 8];
        DWORD n = GetFinalPathNameByHandleW(file, resolved, sizeof resolved / sizeof *resolved, FILE_NAME_NORMALIZED);
        ::CloseHandle(file);
        if (n > 0 && n < sizeof resolved / sizeof *resolved) return NamesCmd(resolved);
    }
    return NamesCmd(path);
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

// Text as the console shows it: on a console as Windows has it (wide), on a
// file or a pipe in the console's output code page, as cmd.exe writes there
// (the ANSI code page when there is no console). In pieces that never split
// a surrogate pair.
void WriteText(HANDLE handle, const wchar_t* text, std::size_t length) {
    if (handle == INVALID_HANDLE_VALUE || !handle) return;
    bool console = win::IsConsole(handle);
    UINT codePage = GetConsoleOutputCP();
    while (length > 0) {
        std::size_t piece = length > 256 ? 256 : length;
        if (piece < length && text[piece - 1] >= 0xD800 && text[piece - 1] <= 0xDBFF) --piece;
        if (console) {
            DWORD written;
            WriteConsoleW(handle, text, static_cast<DWORD>(piece), &written, nullptr);
        } else {
            char bytes[4 * 256];
            int n = WideCharToMultiByte(codePage, 0, text, static_cast<int>(piece), bytes, sizeof bytes, nullptr,
                                        nullptr);
            win::WriteAll(handle, bytes, n > 0 ? static_cast<std::size_t>(n) : 0);
        }
        text += piece;
        length -= piece;
    }
}

// A path as the environment block holds it (the ANSI code page), wide.
struct WidePath {
    const wchar_t* text;
    std::size_t length;
};
WidePath Widen(const wchar_t* path, std::size_t length) { return {path, length}; }
WidePath Widen(const char* path, std::size_t length) {
    static wchar_t wide[32768];
    int n = length == 0 ? 0
                        : MultiByteToWideChar(CP_ACP, 0, path, static_cast<int>(length), wide,
                                              static_cast<int>(sizeof wide / sizeof *wide));
    return {wide, n > 0 ? static_cast<std::size_t>(n) : 0};
}

// Windows' text for `error`, without its line end, its insert %1 filled with
// `name` (other inserts stay as they are, none being given); "error N" when
// Windows has none.
std::size_t ReasonOf(DWORD error, WidePath name, wchar_t* reason, std::size_t room) {
    wchar_t text[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text / sizeof *text, nullptr);
    std::size_t at = 0;
    auto put = [&](const wchar_t* from, std::size_t count) {
        if (count > room - at) count = room - at;
        std::wmemcpy(reason + at, from, count);
        at += count;
    };
    for (DWORD i = 0; i < n; ++i) {
        if (text[i] == L'%' && i + 1 < n && text[i + 1] == L'1' && !(i + 2 < n && iswdigit(text[i + 2]))) {
            put(name.text, name.length);
            i += 1;
            if (i + 1 < n && text[i + 1] == L'!') {  // a format such as !s! after the number
                DWORD close = i + 2;
                while (close < n && text[close] != L'!') ++close;
                if (close < n) i = close;
            }
            continue;
        }
        put(text + i, 1);
    }
    while (at > 0 && (reason[at - 1] == L'\r' || reason[at - 1] == L'\n' || reason[at - 1] == L' ')) --at;
    if (at == 0) {
        wchar_t digits[16];
        int count = swprintf(digits, 16, L"error %lu", static_cast<unsigned long>(error));
        put(digits, count > 0 ? static_cast<std::size_t>(count) : 0);
    }
    return at;
}

// The failed start named on standard error (when there is one), the whole
// line as the console shows text, and its DOS code given. The shared line's
// pieces pass as UTF-8: the fixed ones are ASCII, the reason is Windows'.
template <typename Char>
std::uint16_t CannotRun(const Char* path, std::size_t length, DWORD error) {
    HANDLE err = win::StandardHandle(2);
    WidePath name = Widen(path, length);
    static wchar_t reason[512 + 32768];
    static char utf8[3 * (sizeof reason / sizeof *reason)];
    std::size_t n = ReasonOf(error, name, reason, sizeof reason / sizeof *reason);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, reason, static_cast<int>(n), utf8, sizeof utf8, nullptr, nullptr);
    auto write = [&](const char* text, std::size_t count) {
        static wchar_t wide[sizeof reason / sizeof *reason];
        int m = count == 0 ? 0
                           : MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(count), wide,
                                                 static_cast<int>(sizeof wide / sizeof *wide));
        WriteText(err, wide, m > 0 ? static_cast<std::size_t>(m) : 0);
    };
    auto writePath = [&] { WriteText(err, name.text, name.length); };
    return hosted::CannotRun(write, writePath, utf8, bytes > 0 ? static_cast<std::size_t>(bytes) : 0, "\r\n",
                             DosErrorOf(error));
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
        // The command line as the console shows text, as the messages of a
        // real run name the program; then the shared end of a dry run.
        WriteText(win::StandardHandle(1), commandLine, std::wcslen(commandLine));
        return hosted::ShowDryRun(nullptr, 0);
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
    hosted::SetChildEnd(GetExitCodeProcess(child.hProcess, &code) ? EndOf(code) : dos::ChildEnd{255});
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    win::LeaveBreakToChild(false);
    return 0;
}

}  // namespace dos
