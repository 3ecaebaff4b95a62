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
//   winhelp nowindow SECONDS PROGRAM [ARGS...]
//       runs PROGRAM as launchers and windowless tasks do: on a console of
//       its own that has no window (CREATE_NO_WINDOW), no handles passed on;
//       ends with PROGRAM's exit code, or, when PROGRAM has not ended after
//       SECONDS, ends it and ends with 101
//   winhelp unseen SECONDS PROGRAM [ARGS...]
//       the same on this console, its handles passed on, but on a desktop of
//       a window station that is not shown, as a task run whether the user
//       is logged on or not runs
//   winhelp short PATH
//       prints PATH's 8.3 short form (GetShortPathName)
//   winhelp buffer ROWS
//       makes the console's screen buffer ROWS rows tall (the width kept);
//       rows beyond the window are its history
//   winhelp window TOP
//       moves the console's window (its height kept) to start at buffer row
//       TOP, as a user scrolling up into the history does; the cursor stays
//   winhelp dump FILE
//       writes the console's window ("window TOP BOTTOM", buffer rows) and
//       cursor ("cursor ROW COLUMN") on two lines, then every row of the
//       screen buffer from its first to the window's last (or the cursor's,
//       when it is below the window), trailing blanks cut, to FILE
//   winhelp version FILE
//       prints FILE's version resource as Explorer reads it: the fixed file
//       and product versions, then each of FileVersion, ProductVersion,
//       ProductName, FileDescription, OriginalFilename as NAME=VALUE, one a
//       line
//   winhelp exit CODE
//       ends with CODE (decimal, up to 4294967295): a code another program
//       ended with, replayed for a batch file's IF ERRORLEVEL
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
#include <initializer_list>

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

// PROGRAM (its command line) started with `flags`, on `desktop` when it
// is given, in a job, so that what it starts ends with it; its exit code, or
// 101 once `seconds` have passed, the job ended.
int StartBounded(DWORD flags, bool inherit, wchar_t* desktop, const wchar_t* seconds, wchar_t* commandLine) {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktop;
    PROCESS_INFORMATION child{};
    if (!job || !CreateProcessW(nullptr, commandLine, nullptr, nullptr, inherit, flags | CREATE_SUSPENDED, nullptr,
                                nullptr, &startup, &child))
        return Fail("winhelp: the program could not be started\n");
    if (!AssignProcessToJobObject(job, child.hProcess)) {
        TerminateProcess(child.hProcess, 100);
        return Fail("winhelp: the program could not be put in a job\n");
    }
    ResumeThread(child.hThread);
    if (WaitForSingleObject(child.hProcess, static_cast<DWORD>(_wtoi(seconds)) * 1000) != WAIT_OBJECT_0) {
        TerminateJobObject(job, 101);
        Fail("winhelp: the program did not end in time\n");
        return 101;
    }
    DWORD code = 100;
    GetExitCodeProcess(child.hProcess, &code);
    return static_cast<int>(code);
}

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
    if (argc >= 4 && std::wcscmp(argv[1], L"nowindow") == 0)
        return StartBounded(CREATE_NO_WINDOW, false, nullptr, argv[2], ArgumentsFrom(3));
    if (argc >= 4 && std::wcscmp(argv[1], L"unseen") == 0) {
        // A window station of its own, which is not shown, with a desktop.
        HWINSTA ours = GetProcessWindowStation();
        HWINSTA unseen = CreateWindowStationW(L"kavunseen", 0, WINSTA_ALL_ACCESS, nullptr);
        if (!unseen || !SetProcessWindowStation(unseen)) return Fail("winhelp: no window station\n");
        HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        SetProcessWindowStation(ours);
        if (!desktop) return Fail("winhelp: no desktop\n");
        return StartBounded(0, true, const_cast<wchar_t*>(L"kavunseen\\Default"), argv[2], ArgumentsFrom(3));
    }
    if (argc == 3 && std::wcscmp(argv[1], L"short") == 0) {
        static wchar_t shortPath[32768];
        DWORD n = GetShortPathNameW(argv[2], shortPath, 32768);
        if (n == 0 || n >= 32768) return Fail("winhelp: no short name\n");
        std::printf("%ls", shortPath);
        return 0;
    }
    if (argc == 3 && std::wcscmp(argv[1], L"exit") == 0) ExitProcess(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10)));
    if (argc == 3 && std::wcscmp(argv[1], L"version") == 0) {
        DWORD ignored = 0, size = GetFileVersionInfoSizeW(argv[2], &ignored);
        static unsigned char data[65536];
        if (size == 0 || size > sizeof data || !GetFileVersionInfoW(argv[2], 0, size, data))
            return Fail("winhelp: no version resource\n");
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data, L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
            return Fail("winhelp: no fixed version\n");
        std::printf("file %lu.%lu.%lu.%lu\nproduct %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16,
                    fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF,
                    fixed->dwProductVersionMS >> 16, fixed->dwProductVersionMS & 0xFFFF,
                    fixed->dwProductVersionLS >> 16, fixed->dwProductVersionLS & 0xFFFF);
        // The strings of the first language the resource names.
        struct Translation {
            WORD language, codePage;
        }* translation = nullptr;
        if (!VerQueryValueW(data, L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
            length < sizeof *translation)
            return Fail("winhelp: no translation\n");
        for (const wchar_t* name : {L"FileVersion", L"ProductVersion", L"ProductName", L"FileDescription",
                                    L"OriginalFilename"}) {
            wchar_t query[128];
            swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage,
                     name);
            wchar_t* value = nullptr;
            if (!VerQueryValueW(data, query, reinterpret_cast<void**>(&value), &length) || !value) value = const_cast<wchar_t*>(L"");
            std::printf("%ls=%ls\n", name, value);
        }
        return 0;
    }
    if (argc == 3 && std::wcscmp(argv[1], L"buffer") == 0) {
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(out, &info)) return Fail("winhelp: no console\n");
        COORD size{info.dwSize.X, static_cast<SHORT>(_wtoi(argv[2]))};
        if (!SetConsoleScreenBufferSize(out, size) || !GetConsoleScreenBufferInfo(out, &info) ||
            info.dwSize.Y != size.Y)
            return Fail("winhelp: the buffer size was not taken\n");
        return 0;
    }
    if (argc == 3 && std::wcscmp(argv[1], L"window") == 0) {
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(out, &info)) return Fail("winhelp: no console\n");
        SHORT top = static_cast<SHORT>(_wtoi(argv[2]));
        SMALL_RECT window{info.srWindow.Left, top, info.srWindow.Right,
                          static_cast<SHORT>(top + info.srWindow.Bottom - info.srWindow.Top)};
        if (!SetConsoleWindowInfo(out, TRUE, &window)) return Fail("winhelp: the window was not moved\n");
        return 0;
    }
    if (argc == 3 && std::wcscmp(argv[1], L"dump") == 0) {
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(out, &info)) return Fail("winhelp: no console\n");
        FILE* file = _wfopen(argv[2], L"wb");
        if (!file) return Fail("winhelp: the dump could not be written\n");
        std::fprintf(file, "window %d %d\ncursor %d %d\n", info.srWindow.Top, info.srWindow.Bottom,
                     info.dwCursorPosition.Y, info.dwCursorPosition.X);
        SHORT last = info.srWindow.Bottom > info.dwCursorPosition.Y ? info.srWindow.Bottom : info.dwCursorPosition.Y;
        for (SHORT row = 0; row <= last; ++row) {
            char cells[1024];
            DWORD read = 0;
            DWORD width = info.dwSize.X < 1024 ? static_cast<DWORD>(info.dwSize.X) : 1024;
            ReadConsoleOutputCharacterA(out, cells, width, COORD{0, row}, &read);
            while (read > 0 && cells[read - 1] == ' ') --read;
            std::fprintf(file, "%.*s\n", static_cast<int>(read), cells);
        }
        std::fclose(file);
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
    return Fail("usage: winhelp env NAME VALUE RCFILE PROGRAM [ARGS...] | wait FILE | nowindow|unseen SECONDS PROGRAM [ARGS...] | short PATH | buffer ROWS | window TOP | dump FILE | version FILE | exit CODE\n");
}
