// What the files of the POSIX host platform share among themselves: the
// terminal's state for the signal path and the signal dispositions the
// program started with. The notional DOS addresses, the environment block and
// the extended error are every hosted build's (platform/hosted/hosted.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include <signal.h>
#include <sys/types.h>

#include "platform/hosted/hosted.h"
#include "platform/posix/write_all.h"

namespace posix {

using hosted::SetExtendedError;

// The program is in the foreground process group of the terminal `fd`: a
// program outside it changes no setting of that terminal and asks it nothing.
bool Foreground(int fd);

// The terminal `fd` switched to the settings of the key prompt (single bytes
// without echo, signal keys left working) or of the cursor question (only
// the echo off, the answer a line of its own; refused on a terminal not in
// canonical mode), and back; false for a terminal the program is not in the
// foreground of. Only one terminal is in that state at a time (a cursor
// question still waiting for its answer must be ended first: refused while it
// holds it); the signal path and Terminate put it back.
enum class Mode { Key, Question };
bool EnterRawMode(int fd, Mode mode = Mode::Key);
void LeaveRawMode();

// Marks kept for the signal path: a scroll region is set on the terminal on
// standard output, the cursor is hidden there.
void NoteScrollRegion(bool set);
void NoteCursorHidden(bool hidden);

// Standard output's gathered line written (handles.cpp): before anything
// else is done, and on every way out. Async-signal-safe.
void FlushOutput();

// The terminal made usable again (hand_over.cpp): the cursor question
// ended, raw mode left, the scroll region reset, the cursor shown.
// Async-signal-safe; used on every way out of the program.
void RestoreTerminal();
// The terminal's own part of that (terminal.cpp): a scroll region reset and a
// hidden cursor shown; for a stop, the same with what was given back kept to
// be taken again, and the stop counted. Async-signal-safe.
void ResetRegionAndCursor();
void GiveBackSettings();

// For a stop (SIGTSTP): the terminal given back as RestoreTerminal does, and
// what was held taken again on continue when the program is in the
// foreground (otherwise at a later continue). Async-signal-safe. Stops()
// counts the stops, for a wait that must not run out while stopped.
void GiveBackTerminal();
void TakeTerminalAgain();
unsigned Stops();

// The display's cursor question when the terminal is handed on (to the
// interpreter, or at the end): an answer still to come is waited for, with
// `wait`, until a second has passed since the question, and read away; then
// the question's settings are left. Without `wait` (a stop) the question is
// given up at once. Async-signal-safe.
void EndCursorQuestion(bool wait);

// The handle is a terminal that the program is in the foreground of and
// may use as the console (standard output: the display took it as its screen).
bool ConsoleTerminal(std::uint16_t handle);

// The name the program was started with (argv[0]), for finding kavsh where
// /proc cannot say where the program is.
void NoteProgramName(const char* name);

// The interpreter started with the program's start mask and its own signals
// at their defaults: the child's id, or -1 with the reason in `error`.
pid_t Spawn(const char* path, char** argv, int& error);

// Signal dispositions: taken once at start, then set from the vector table.
void InitSignals();
bool IgnoredAtStart(int signal);
// The signal mask the program started with, for a child.
const void* StartMask();  // points to a sigset_t
// Every signal that ends the program blocked; `saved` (a sigset_t) gets the
// mask before.
void BlockEndingSignals(void* saved);
// The interpreter that runs (its id; -1 when it has ended): an ending signal
// meanwhile is passed to it. TakePassedSignal gives the first one passed (0:
// none), and EndBy ends the program by it as its default would, the
// terminal made usable first (as PID 1 with 128 + the signal).
void NoteChild(pid_t child);
int TakePassedSignal();
[[noreturn]] void EndBy(int signal);
// The dispositions of SIGINT, SIGTERM, SIGHUP and SIGQUIT that the vector
// table calls for.
void SetBreakSignals();
// In a child that shares the program's memory until it executes, with every
// signal blocked: each signal the program has a handler for, or ignores
// only for the child's time, back at its default unless ignored at start.
// Only sigaction is called.
void DefaultHandlersInChild();
// The same signals as a set, for posix_spawn.
void ChildDefaultSignals(sigset_t& set);

}  // namespace posix
