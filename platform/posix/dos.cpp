// dos:: for the host: the clock, the standard handles, the keyboard, the
// environment and the end of the program, on POSIX.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/host.h"

extern char** environ;

namespace {

std::uint8_t breakCheck;
std::uint16_t extendedError;

// Read when the environment cannot be copied: an empty block.
const std::uint8_t emptyEnvironment[1] = {0};
const std::uint8_t* environmentBlock;
std::size_t environmentSize;

// NAME=value entries in environ's order, each ended by a zero, closed by an
// empty entry. Nothing is left out for its size or position: a COMSPEC or
// NO87 after any amount of environment is found.
void BuildEnvironment() {
    std::size_t size = 1;
    for (char** e = environ; e && *e; ++e)
        if (**e) size += std::strlen(*e) + 1;
    auto* block = static_cast<std::uint8_t*>(std::malloc(size));
    if (!block) {
        environmentBlock = emptyEnvironment;
        environmentSize = sizeof emptyEnvironment;
        return;
    }
    std::size_t used = 0;
    for (char** e = environ; e && *e; ++e) {
        if (!**e) continue;  // an empty entry would end the block early
        std::size_t length = std::strlen(*e) + 1;
        std::memcpy(block + used, *e, length);
        used += length;
    }
    block[used] = 0;
    environmentBlock = block;
    environmentSize = size;
}

}  // namespace

namespace host {

const std::uint8_t* EnvironmentBlock() {
    if (!environmentBlock) BuildEnvironment();
    return environmentBlock;
}

std::size_t EnvironmentBlockSize() {
    if (!environmentBlock) BuildEnvironment();
    return environmentSize;
}

void SetExtendedError(std::uint16_t code) { extendedError = code; }

}  // namespace host

namespace dos {

Version GetVersion() { return {6, 22}; }

// The local date, as the clock (or faketime) gives it; the year kept to the
// four digits a date text holds.
Date GetDate() {
    std::time_t now = std::time(nullptr);
    std::tm local;
    if (!localtime_r(&now, &local)) return {1980, 1, 1};
    long year = local.tm_year + 1900L;
    if (year < 0) year = 0;
    if (year > 9999) year = 9999;
    return {static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(local.tm_mon + 1),
            static_cast<std::uint8_t>(local.tm_mday)};
}

std::uint8_t GetBreakCheck() { return breakCheck; }
void SetBreakCheck(std::uint8_t on) { breakCheck = on ? 1 : 0; }

// A terminal is the console device (input on handle 0, output on handle 1);
// any other character device, /dev/null say, is a device but not the
// console; a regular file, a pipe or a socket is a file.
std::uint16_t GetDeviceInfo(std::uint16_t handle) {
    struct stat st;
    if (fstat(handle, &st) != 0) return 0;
    if (isatty(handle) == 1) {
        std::uint16_t console = handle == 0 ? DeviceIsConsoleIn : handle == 1 ? DeviceIsConsoleOut : 0;
        if (!host::ConsoleTerminal(handle)) console = 0;  // in the background, say
        return static_cast<std::uint16_t>(DeviceIsCharacter | console);
    }
    return S_ISCHR(st.st_mode) ? DeviceIsCharacter : 0;
}

void WriteHandle(std::uint16_t handle, const std::uint8_t* bytes, std::uint16_t count) {
    host::WriteToHandle(handle, bytes, count);
}


void DirectConsoleOutput(std::uint8_t character) { host::WriteToHandle(1, &character, 1); }

// On a terminal: type-ahead thrown away, then one key without echo; the
// rest of a key's sequence (an arrow key sends several bytes) is thrown away
// too. Ctrl-C stays a signal. Anything else: one byte, 0 at its end.
std::uint8_t FlushAndReadKey() {
    std::uint8_t key = 0;
    if (isatty(0) == 1) {
        tcflush(0, TCIFLUSH);
        bool raw = host::EnterRawMode(0);
        ssize_t n;
        do n = read(0, &key, 1);
        while (n < 0 && errno == EINTR);
        if (n != 1) key = 0;
        if (raw) {
            tcflush(0, TCIFLUSH);
            host::LeaveRawMode();
        }
        return key;
    }
    ssize_t n;
    do n = read(0, &key, 1);
    while (n < 0 && errno == EINTR);
    return n == 1 ? key : 0;
}

void DiskReset() { sync(); }

std::uint16_t GetExtendedError() { return extendedError; }

void Terminate(std::uint8_t returnCode) {
    host::RestoreTerminal();
    _exit(returnCode);
}

void OldTerminate() {
    host::RestoreTerminal();
    _exit(0);
}

std::uint16_t EnvironmentSegment() { return host::EnvironmentSegment; }

std::uint8_t EnvironmentByte(std::uint32_t offset) {
    return offset < host::EnvironmentBlockSize() ? host::EnvironmentBlock()[offset] : 0;
}

FarPointer EnvironmentAddress(std::uint32_t offset) {
    return MakeFar(static_cast<std::uint16_t>(host::EnvironmentSegment + (offset >> 16)),
                   static_cast<std::uint16_t>(offset));
}

}  // namespace dos
