// What the Wine tests need that cmd.exe cannot do:
//
//   winhelp env NAME VALUE RCFILE PROGRAM [ARGS...]
//       runs PROGRAM with NAME=VALUE in its environment (VALUE may be empty,
//       which cmd's SET cannot give), writes PROGRAM's exit code in decimal
//       to RCFILE (unless it is "-"), waits until RCFILE.go exists (20 s at
//       most: the console stays as PROGRAM left it, for a look at it) and
//       ends with that code. Ctrl-C and Ctrl-Break are left to PROGRAM.
//   winhelp wait FILE
//       waits until FILE exists (20 s at most)
//   winhelp /C ...
//       a slow interpreter: writes child.started in the current directory,
//       sleeps 20 s, prints "late" and ends with 0; Ctrl-C ends it first, as
//       Windows ends a program by default (0xC000013A; Wine's default ends
//       it with 0)
//
// Exit code 100 when the helper itself fails.
#include <cstdio>
#include <cstring>
#include <cwchar>

#include <windows.h>

namespace {

int Fail(const char* what) {
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), what, static_cast<DWORD>(std::strlen(what)), &written, nullptr);
    return 100;
}

// The process environment with NAME's entries dropped and NAME=VALUE first.
wchar_t* EnvironmentWith(const wchar_t* name, const wchar_t* value) {
    static wchar_t block[65536];
    std::size_t at = 0, nameLength = std::wcslen(name);
    at += static_cast<std::size_t>(swprintf(block, 4096, L"%ls=%ls", name, value)) + 1;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* e = strings; *e; e += std::wcslen(e) + 1) {
        std::size_t length = std::wcslen(e) + 1;
        if (_wcsnicmp(e, name, nameLength) == 0 && e[nameLength] == L'=') continue;
        if (at + length + 1 > sizeof block / sizeof block[0]) break;
        std::wmemcpy(block + at, e, length);
        at += length;
    }
    block[at] = 0;
    FreeEnvironmentStringsW(strings);
    return block;
}

// The rest of this program's command line from argument `skip` on, as typed.
wchar_t* ArgumentsFrom(int skip) {
    wchar_t* p = GetCommandLineW();
    for (int i = 0; i < skip; ++i) {
        while (*p == L' ') ++p;
        bool quoted = false;
        while (*p && (quoted || *p != L' ')) {
            if (*p == L'"') quoted = !quoted;
            ++p;
        }
    }
    while (*p == L' ') ++p;
    return p;
}

// Not ended by Ctrl-C: the program below answers it.
BOOL WINAPI Ignore(DWORD) { return TRUE; }

BOOL WINAPI EndAsWindowsDoes(DWORD) { ExitProcess(STATUS_CONTROL_C_EXIT); }

}  // namespace

bool WaitFor(const wchar_t* file) {
    for (int i = 0; i < 400; ++i) {
        if (GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(50);
    }
    return false;
}

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"wait") == 0) return WaitFor(argv[2]) ? 0 : Fail("winhelp: waited in vain\n");
    if (argc >= 2 && std::wcscmp(argv[1], L"/C") == 0) {
        SetConsoleCtrlHandler(EndAsWindowsDoes, TRUE);
        HANDLE mark = CreateFileW(L"child.started", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (mark == INVALID_HANDLE_VALUE) return Fail("winhelp: child.started could not be made\n");
        CloseHandle(mark);
        Sleep(20000);
        DWORD written;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "late\r\n", 6, &written, nullptr);
        return 0;
    }
    if (argc >= 6 && std::wcscmp(argv[1], L"env") == 0) {
        SetConsoleCtrlHandler(Ignore, TRUE);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        if (!CreateProcessW(nullptr, ArgumentsFrom(5), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                            EnvironmentWith(argv[2], argv[3]), nullptr, &startup, &child))
            return Fail("winhelp: the program could not be started\n");
        WaitForSingleObject(child.hProcess, INFINITE);
        DWORD code = 100;
        GetExitCodeProcess(child.hProcess, &code);
        if (std::wcscmp(argv[4], L"-") != 0) {
            HANDLE file = CreateFileW(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            char text[16];
            int n = std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(code));
            DWORD written;
            if (file == INVALID_HANDLE_VALUE || !WriteFile(file, text, static_cast<DWORD>(n), &written, nullptr))
                return Fail("winhelp: the exit code could not be written\n");
            CloseHandle(file);
            static wchar_t go[MAX_PATH];
            swprintf(go, MAX_PATH, L"%ls.go", argv[4]);
            WaitFor(go);
        }
        return static_cast<int>(code);
    }
    return Fail("usage: winhelp env NAME VALUE RCFILE PROGRAM [ARGS...] | winhelp wait FILE\n");
}
