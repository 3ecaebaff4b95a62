// The terminal's state that must be put back on every way out of the
// program, a signal included: the settings of the key prompt or of the
// cursor question, a scroll region, a hidden cursor (hand_over.cpp puts it
// back, the cursor question first). A stop (Ctrl-Z) gives the terminal back
// the same way; a continue takes it again when the program is in the
// terminal's foreground group.
#include <cerrno>
#include <csignal>

#include <termios.h>
#include <unistd.h>

#include "platform/posix/posix.h"
#include "platform/posix/sequences.h"

namespace posix {

namespace {

termios savedSettings;
volatile sig_atomic_t rawFd = -1;
volatile sig_atomic_t regionSet = 0;
volatile sig_atomic_t cursorHidden = 0;

// What a stop gave back, to be taken again on continue.
volatile sig_atomic_t givenRawFd = -1;
volatile sig_atomic_t givenCursor = 0;
volatile sig_atomic_t stops = 0;

// DECSTBM homes the cursor: it is kept.
constexpr auto ResetRegion = sequences::Join(sequences::SaveCursor, sequences::ResetRegion, sequences::RestoreCursor);

template <std::size_t N>
void Write(const char (&sequence)[N]) {
    WriteAll(1, sequence, N - 1);
}
void Write(const decltype(ResetRegion)& sequence) { WriteAll(1, sequence.data(), sequence.size() - 1); }

volatile sig_atomic_t rawMode = 0;  // the Mode of rawFd (and of givenRawFd)

// The key prompt: not canonical, no echo, Enter read as carriage return as
// on DOS; ISIG stays on, so that Ctrl-C and Ctrl-Z still reach the program
// as signals. The cursor question: only the echo off, and R (the end of the
// answer) a line's end, so that the answer is a line of its own; every key
// typed meanwhile is taken as the terminal would take it without the
// program (line editing, ^V, ^D, Enter as a line end), and the switch to the
// question and back moves no line's end of what has been typed.
termios RawFrom(termios settings, int mode) {
    if (mode == static_cast<int>(Mode::Question)) {
        settings.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
        settings.c_cc[VEOL] = 'R';
        return settings;
    }
    settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
    settings.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

}  // namespace

bool Foreground(int fd) {
    pid_t group = tcgetpgrp(fd);
    return group > 0 && group == getpgrp();
}

bool EnterRawMode(int fd, Mode mode) {
    if (rawFd >= 0 || !Foreground(fd)) return false;
    termios settings;
    if (tcgetattr(fd, &settings) != 0) return false;
    // A terminal not in canonical mode (the caller's own raw mode) cannot
    // tell the answer from keys: it is not asked.
    if (mode == Mode::Question && !(settings.c_lflag & ICANON)) return false;
    savedSettings = settings;
    termios raw = RawFrom(settings, static_cast<int>(mode));
    rawFd = fd;
    rawMode = static_cast<int>(mode);
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        rawFd = -1;
        return false;
    }
    return true;
}

void LeaveRawMode() {
    givenRawFd = -1;  // a stop's raw mode is not wanted back either
    int fd = rawFd;
    if (fd < 0) return;
    tcsetattr(fd, TCSANOW, &savedSettings);
    rawFd = -1;
}

void NoteScrollRegion(bool set) { regionSet = set; }
void NoteCursorHidden(bool hidden) {
    cursorHidden = hidden;
    if (!hidden) givenCursor = 0;
}

void ResetRegionAndCursor() {
    if (regionSet) {
        Write(ResetRegion);
        regionSet = 0;
    }
    if (cursorHidden) {
        Write(sequences::ShowCursor);
        cursorHidden = 0;
    }
}

void GiveBackSettings() {
    stops = stops + 1;
    if (regionSet) Write(ResetRegion);
    if (cursorHidden) {
        Write(sequences::ShowCursor);
        givenCursor = 1;
        cursorHidden = 0;
    }
    int fd = rawFd;
    if (fd >= 0) {
        if (Foreground(fd)) tcsetattr(fd, TCSANOW, &savedSettings);
        givenRawFd = fd;
        rawFd = -1;
    }
}

// The settings the terminal has now are the ones given back at the end:
// the shell may have set its own while the program was stopped.
void TakeTerminalAgain() {
    int fd = givenRawFd;
    if (fd >= 0) {
        if (!Foreground(fd)) return;  // still in the background: at the next continue
        termios settings;
        if (tcgetattr(fd, &settings) == 0) {
            savedSettings = settings;
            termios raw = RawFrom(settings, rawMode);
            if (tcsetattr(fd, TCSANOW, &raw) == 0) rawFd = fd;
        }
        givenRawFd = -1;
    }
    if (givenCursor) {
        if (!Foreground(1)) return;
        cursorHidden = 1;
        Write(sequences::HideCursor);
        givenCursor = 0;
    }
}

unsigned Stops() { return static_cast<unsigned>(stops); }

}  // namespace posix
