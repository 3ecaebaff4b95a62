// The terminal's state that must be put back on every way out of the
// program, a signal included: raw mode, a scroll region, a hidden cursor.
#include <cerrno>
#include <csignal>

#include <termios.h>
#include <unistd.h>

#include "platform/posix/host.h"

namespace host {

namespace {

termios savedSettings;
volatile sig_atomic_t rawFd = -1;
volatile sig_atomic_t regionSet = 0;
volatile sig_atomic_t cursorHidden = 0;

constexpr char ResetRegion[] = "\x1b" "7" "\x1b[r" "\x1b" "8";  // DECSTBM homes the cursor: keep it
constexpr char ShowCursorSequence[] = "\x1b[?25h";

}  // namespace

void WriteAll(int fd, const void* data, std::size_t count) {
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = write(fd, p, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (n == 0) return;
        p += n;
        count -= static_cast<std::size_t>(n);
    }
}

bool EnterRawMode(int fd) {
    if (rawFd >= 0) return false;
    termios settings;
    if (tcgetattr(fd, &settings) != 0) return false;
    savedSettings = settings;
    // Not canonical, no echo, Enter read as carriage return as on DOS; ISIG
    // stays on, so that Ctrl-C still reaches the program as a signal.
    settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
    settings.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    rawFd = fd;
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        rawFd = -1;
        return false;
    }
    return true;
}

void LeaveRawMode() {
    int fd = rawFd;
    if (fd < 0) return;
    tcsetattr(fd, TCSANOW, &savedSettings);
    rawFd = -1;
}

void NoteScrollRegion(bool set) { regionSet = set; }
void NoteCursorHidden(bool hidden) { cursorHidden = hidden; }

void RestoreTerminal() {
    if (regionSet) {
        WriteAll(1, ResetRegion, sizeof ResetRegion - 1);
        regionSet = 0;
    }
    if (cursorHidden) {
        WriteAll(1, ShowCursorSequence, sizeof ShowCursorSequence - 1);
        cursorHidden = 0;
    }
    LeaveRawMode();
}

}  // namespace host
