// dos:: for Windows: the clock, the standard handles, the keyboard and the
// end of the program, on Win32.
#include "platform/hosted/display.h"
#include "platform/win/win.h"

namespace win {

HANDLE StandardHandle(std::uint16_t handle) {
    switch (handle) {
    case 0: return GetStdHandle(STD_INPUT_HANDLE);
    case 1: return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2: return GetStdHandle(STD_ERROR_HANDLE);
    default: return INVALID_HANDLE_VALUE;
    }
}

bool IsConsole(HANDLE handle) {
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && handle && GetConsoleMode(handle, &mode);
}

void WriteAll(HANDLE handle, const void* data, std::size_t count) {
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        DWORD written = 0;
        DWORD chunk = count > 0x10000 ? 0x10000 : static_cast<DWORD>(count);
        if (!WriteFile(handle, p, chunk, &written, nullptr) || written == 0) return;
        p += written;
        count -= written;
    }
}

}  // namespace win

namespace {

bool IsModifierKey(WORD key) {
    switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN: return true;
    default: return false;
    }
}

// One key press from the console: a key going down that is not a shift key
// alone. Ctrl-C stays the console's control event (processed input), so it
// reaches the handler and not this loop.
std::uint8_t ReadConsoleKey(HANDLE in) {
    for (;;) {
        INPUT_RECORD record;
        DWORD read = 0;
        if (!ReadConsoleInputA(in, &record, 1, &read) || read == 0) return 0;
        if (record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (!key.bKeyDown || IsModifierKey(key.wVirtualKeyCode)) continue;
        return static_cast<std::uint8_t>(key.uChar.AsciiChar);  // 0 for a key with no character
    }
}

// Whether a person can type at the console: it has a window (a program
// started with CREATE_NO_WINDOW has a console without one), on a window
// station that is shown (a task run whether the user is logged on or not
// runs on one that is not). user32 is loaded only for this question, from
// the system directory, so that kav imports nothing beyond KERNEL32 and
// the C library; without it the window is the answer.
bool SomeoneAtConsole() {
    if (!GetConsoleWindow()) return false;
    HMODULE user = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!user) return true;
    using Station = HWINSTA(WINAPI*)();
    using Information = BOOL(WINAPI*)(HANDLE, int, PVOID, DWORD, LPDWORD);
    auto station = reinterpret_cast<Station>(reinterpret_cast<void*>(GetProcAddress(user, "GetProcessWindowStation")));
    auto information =
        reinterpret_cast<Information>(reinterpret_cast<void*>(GetProcAddress(user, "GetUserObjectInformationW")));
    USEROBJECTFLAGS flags{};
    DWORD size = 0;
    HWINSTA shown = station ? station() : nullptr;
    if (!shown || !information || !information(shown, UOI_FLAGS, &flags, sizeof flags, &size)) return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

namespace dos {

// The local date, as the clock (or faketime under Wine) gives it; the year
// kept to the four digits a date text holds.
Date GetDate() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::uint16_t year = now.wYear > 9999 ? 9999 : now.wYear;
    return {year, static_cast<std::uint8_t>(now.wMonth), static_cast<std::uint8_t>(now.wDay)};
}

// A console is the console device (input on handle 0, output on handle 1);
// any other character device, NUL say, is a device but not the console; a
// disk file or a pipe is a file. Console input that no person can give
// (SomeoneAtConsole) is a device but not the console, as NUL is: the key
// prompt is left out, as for any run whose input is redirected.
std::uint16_t GetDeviceInfo(std::uint16_t handle) {
    HANDLE h = win::StandardHandle(handle);
    if (h == INVALID_HANDLE_VALUE || !h) return 0;
    if (GetFileType(h) != FILE_TYPE_CHAR) return 0;
    if (win::IsConsole(h)) {
        if (handle == 0 && !SomeoneAtConsole()) return DeviceIsCharacter;
        std::uint16_t console = handle == 0 ? DeviceIsConsoleIn : handle == 1 ? DeviceIsConsoleOut : 0;
        return static_cast<std::uint16_t>(DeviceIsCharacter | console);
    }
    return DeviceIsCharacter;
}

// On a console every byte is shown as a PC's text screen shows it: CR and LF
// move the cursor, every other byte is its glyph, never a control or an
// escape sequence for whatever shows the console. Anything else gets the
// bytes unchanged.
void WriteHandle(std::uint16_t handle, const std::uint8_t* bytes, std::uint16_t count) {
    HANDLE h = win::StandardHandle(handle);
    if (h == INVALID_HANDLE_VALUE || !h) return;
    if (!win::IsConsole(h)) {
        win::WriteAll(h, bytes, count);
        return;
    }
    while (count > 0) {
        WCHAR glyphs[128];
        DWORD n = count < 128 ? count : 128;
        for (DWORD i = 0; i < n; ++i)
            glyphs[i] = static_cast<WCHAR>(bytes[i] == '\r' || bytes[i] == '\n' ? bytes[i] : hosted::Glyph(bytes[i]));
        DWORD written = 0;
        if (!WriteConsoleW(h, glyphs, n, &written, nullptr) || written == 0) return;
        bytes += n;
        count = static_cast<std::uint16_t>(count - n);
    }
}

void DirectConsoleOutput(std::uint8_t character) { WriteHandle(1, &character, 1); }

// On a console: type-ahead thrown away, then one key without echo, and the
// rest of its events (the key going up) thrown away too. Anything else: one
// byte, 0 at its end.
std::uint8_t FlushAndReadKey() {
    HANDLE in = win::StandardHandle(0);
    DWORD mode;
    if (in != INVALID_HANDLE_VALUE && in && GetConsoleMode(in, &mode)) {
        FlushConsoleInputBuffer(in);
        SetConsoleMode(in, ENABLE_PROCESSED_INPUT);
        std::uint8_t key = ReadConsoleKey(in);
        FlushConsoleInputBuffer(in);
        SetConsoleMode(in, mode);
        return key;
    }
    std::uint8_t key = 0;
    DWORD read = 0;
    if (in == INVALID_HANDLE_VALUE || !in || !ReadFile(in, &key, 1, &read, nullptr) || read != 1) return 0;
    return key;
}

// Nothing of the program's own is held back: every write went to the system.
void DiskReset() {}

void Terminate(std::uint8_t returnCode) {
    win::GiveBackConsoleModes();
    ExitProcess(returnCode);
}

void OldTerminate() {
    win::GiveBackConsoleModes();
    ExitProcess(0);
}

}  // namespace dos
