// What the files of the Windows platform share among themselves: the
// standard handles, the console's state to give back on every way out, and
// the hooks of the vector table.
#pragma once
#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "platform/hosted/hosted.h"

namespace win {

// The handle behind DOS handle 0, 1 or 2; INVALID_HANDLE_VALUE for others.
HANDLE StandardHandle(std::uint16_t handle);
// A console handle: GetConsoleMode answers for it.
bool IsConsole(HANDLE handle);

// WriteFile until every byte is out; a failure drops the rest (a failed
// write is not looked at by any caller).
void WriteAll(HANDLE handle, const void* data, std::size_t count);

// The consoles' modes and the cursor as the program found them, taken once
// at start; given back on every way out of the program.
void KeepConsoleModes();
void GiveBackConsoleModes();

// The wide-character value of the environment entry whose value begins at
// `at` in the environment block (platform/win/environment.cpp); null for
// any other place.
const wchar_t* ValueAt(const void* at);

// The fault and Ctrl-C handlers, installed once at start; what they do
// follows the vector table.
void InstallHandlers();
// While the interpreter runs, and for a moment after it has ended, Ctrl-C
// and Ctrl-Break are the child's to answer: the program ignores them. Given
// back with `started` false, no child ran and the break is the program's at once.
void LeaveBreakToChild(bool child, bool started = true);

}  // namespace win
