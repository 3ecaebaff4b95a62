// A stand-in interpreter for the Wine tests: it writes the command line it
// was given, as UTF-8 with no line end, to cmdline.txt in the current
// directory, then hands the arguments to the real cmd.exe of the system
// directory and ends with its code. Under the name cmd.exe it shows what kav
// gives cmd.exe (real cmd.exe runs the registry's AutoRun commands unless
// /D comes before /C, and Wine's ignores AutoRun); under another name, what
// any other interpreter gets.
//
// It refuses as real cmd.exe's COPY does, which Wine's copies over: a target
// that is read-only, hidden or system is not replaced ("Access is denied.",
// then "        0 file(s) copied.", code 1), whatever /Y says.
// With STANDIN_EXIT set (decimal, up to 4294967295) it ends with that code
// instead of the real cmd.exe's, once the copy is made: an interpreter's code
// that DOS cannot hold.
//
// Exit code 100 when the stand-in itself fails.
#include <cstring>
#include <cwchar>

#include <windows.h>

namespace {

int Fail(const char* what) {
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), what, static_cast<DWORD>(std::strlen(what)), &written, nullptr);
    return 100;
}

// What follows the program's own name on its command line.
const wchar_t* Arguments(const wchar_t* line) {
    bool quoted = false;
    while (*line && (quoted || (*line != L' ' && *line != L'\t'))) {
        if (*line == L'"') quoted = !quoted;
        ++line;
    }
    return line;
}

// The last word of a command line that holds "copy" as a word: the target.
// Empty when there is none.
bool CopyTarget(const wchar_t* line, wchar_t (&target)[MAX_PATH]) {
    bool copy = false;
    target[0] = 0;
    while (*line) {
        while (*line == L' ' || *line == L'\t') ++line;
        const wchar_t* word = line;
        while (*line && *line != L' ' && *line != L'\t') ++line;
        std::size_t length = static_cast<std::size_t>(line - word);
        if (length == 0) break;
        if (length == 4 && _wcsnicmp(word, L"copy", 4) == 0) copy = true;
        else if (copy && *word != L'/' && length < MAX_PATH) {
            std::wmemcpy(target, word, length);
            target[length] = 0;
        }
    }
    return copy && target[0];
}

void Write(const char* text) {
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

}  // namespace

int wmain() {
    const wchar_t* line = GetCommandLineW();
    char text[4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, text, sizeof text, nullptr, nullptr);
    HANDLE file = CreateFileW(L"cmdline.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    if (n <= 0 || file == INVALID_HANDLE_VALUE || !WriteFile(file, text, static_cast<DWORD>(n - 1), &written, nullptr))
        return Fail("cmd: cmdline.txt could not be written\n");
    CloseHandle(file);

    wchar_t target[MAX_PATH];
    DWORD attributes = CopyTarget(Arguments(line), target) ? GetFileAttributesW(target) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) {
        Write("Access is denied.\r\n        0 file(s) copied.\r\n");
        return 1;
    }

    static wchar_t real[MAX_PATH], forwarded[MAX_PATH + 4096];
    UINT length = GetSystemDirectoryW(real, MAX_PATH);
    if (length == 0 || length + 9 > MAX_PATH) return Fail("cmd: no system directory\n");
    std::wcscat(real, L"\\cmd.exe");
    const wchar_t* rest = Arguments(line);
    if (std::wcslen(real) + std::wcslen(rest) + 3 > sizeof forwarded / sizeof forwarded[0])
        return Fail("cmd: command line too long\n");
    swprintf(forwarded, sizeof forwarded / sizeof forwarded[0], L"\"%ls\"%ls", real, rest);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(real, forwarded, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child))
        return Fail("cmd: the real cmd.exe could not be started\n");
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 100;
    GetExitCodeProcess(child.hProcess, &code);
    wchar_t given[16];
    DWORD givenLength = GetEnvironmentVariableW(L"STANDIN_EXIT", given, 16);
    if (givenLength > 0 && givenLength < 16) ExitProcess(static_cast<UINT>(std::wcstoul(given, nullptr, 10)));
    return static_cast<int>(code);
}
