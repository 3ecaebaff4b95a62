// dos:: for the host: the clock, the standard handles, the keyboard, the
// process environment and the end of the program, on POSIX.
//
// The clock in 64 bits on a 32-bit C library too (where the build does not
// already ask for it), or it reads nothing after 2038-01-19 03:14:07 UTC.
#ifndef _TIME_BITS
#define _TIME_BITS 64
#endif
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/posix.h"

extern char** environ;

namespace hosted {
char** ProcessEnvironment() { return environ; }
}  // namespace hosted

namespace dos {

// The local date, as the clock (or faketime) gives it. A date text holds
// the years 1 to 9999: outside them (or without a local date at all) there
// is no right day to give, so the program ends at once with a line on
// standard error and 255, as a fatal failure does, before anything is copied.
// A clock that cannot say the time fails the call, never giving a time that
// looks like one (time() gives -1, 1969-12-31, for a time its time_t cannot hold).
Date GetDate() {
    timespec now{};
    std::tm local;
    bool known = clock_gettime(CLOCK_REALTIME, &now) == 0 && localtime_r(&now.tv_sec, &local) != nullptr;
    long long year = known ? local.tm_year + 1900LL : 0;
    if (known && year >= 1 && year <= 9999)
        return {static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(local.tm_mon + 1),
                static_cast<std::uint8_t>(local.tm_mday)};
    char line[96];
    int length = known ? std::snprintf(line, sizeof line, "kav: the date's year %lld is outside 1 to 9999\n", year)
                       : std::snprintf(line, sizeof line, "kav: the system date cannot be read\n");
    posix::FlushOutput();
    posix::WriteAll(2, line, static_cast<std::size_t>(length));
    Terminate(255);
}

// A terminal is the console device (input on handle 0, output on handle 1);
// any other character device, /dev/null say, is a device but not the
// console; a regular file, a pipe or a socket is a file.
std::uint16_t GetDeviceInfo(std::uint16_t handle) {
    struct stat st;
    if (fstat(handle, &st) != 0) return 0;
    if (isatty(handle) == 1) {
        std::uint16_t console = handle == 0 ? DeviceIsConsoleIn : handle == 1 ? DeviceIsConsoleOut : 0;
        if (!posix::ConsoleTerminal(handle)) console = 0;  // in the background, say
        return static_cast<std::uint16_t>(DeviceIsCharacter | console);
    }
    return S_ISCHR(st.st_mode) ? DeviceIsCharacter : 0;
}

void DirectConsoleOutput(std::uint8_t character) { WriteHandle(1, &character, 1); }

// On a terminal: type-ahead thrown away, then one key without echo; the
// rest of a key's sequence (an arrow key sends several bytes) is thrown away
// too. Ctrl-C stays a signal. Anything else: one byte, 0 at its end.
std::uint8_t FlushAndReadKey() {
    posix::FlushOutput();
    std::uint8_t key = 0;
    if (isatty(0) == 1) {
        tcflush(0, TCIFLUSH);
        posix::EndCursorQuestion(false);  // an answer still to come is no key
        bool raw = posix::EnterRawMode(0);
        ssize_t n;
        do n = read(0, &key, 1);
        while (n < 0 && errno == EINTR);
        if (n != 1) key = 0;
        if (raw) {
            tcflush(0, TCIFLUSH);
            posix::LeaveRawMode();
        }
        return key;
    }
    ssize_t n;
    do n = read(0, &key, 1);
    while (n < 0 && errno == EINTR);
    return n == 1 ? key : 0;
}

void DiskReset() {
    posix::FlushOutput();
    sync();
}

void Terminate(std::uint8_t returnCode) {
    posix::RestoreTerminal();
    _exit(returnCode);
}

void OldTerminate() {
    posix::RestoreTerminal();
    _exit(0);
}

}  // namespace dos
