// What every hosted build shares: the notional DOS addresses of a program
// that has no real-mode memory, the environment block built from the
// process environment, far addresses for host memory and the DOS state a
// host keeps for itself. The POSIX and Windows programs link all of
// platform/hosted; the simulated PC links the far addresses, the number
// path and the file-name parse, with an environment of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/services.h"

namespace hosted {

// Notional segments: the program segment prefix, the environment block (each
// segment from EnvironmentSegment up to TokenSegment names 64 KB of it), the
// far-address tokens of FarAddressOf and the handler entries of
// machine::HandlerVector. None of them is a host address.
constexpr std::uint16_t PrefixSegment = 0x1000;
constexpr std::uint16_t EnvironmentSegment = 0x2000;
constexpr std::uint16_t TokenSegment = 0xD000;
constexpr std::uint16_t HandlerSegment = 0xF800;
constexpr std::uint16_t TopOf640K = 0xA000;  // paragraphs

// The environment block: NAME=value entries, each ended by a zero, closed by
// an empty entry. The POSIX and Windows programs build it from the process
// environment that their platform gives (platform/hosted/environment.cpp);
// the simulated PC has a block of its own.
struct Block {
    const std::uint8_t* bytes;
    std::size_t size;  // bytes readable from `bytes`, the closing zero included
    // Read as DOS reads its block: in one 64 KB segment, an offset past it
    // wrapping to the start (the simulated PC plays an unclosed DOS block).
    bool segment = false;
};
Block EnvironmentBlock();
char** ProcessEnvironment();  // environ on POSIX; on Windows its own (platform/win/environment.cpp)

// The bytes a far pointer names: in the environment block or at an address
// registered by dos::FarAddressOf. Null for any other far pointer; `room`
// is how many bytes can be read from the result.
const std::uint8_t* Resolve(FarPointer pointer, std::size_t& room);
// Every registered address forgotten (a fresh simulated PC).
void ForgetFarAddresses();

// The last DOS error code a service failed with (for 59h).
void SetExtendedError(std::uint16_t code);

// The path of a program to load and execute, copied out of far memory into
// `path` (room for `size` bytes, the closing zero included), backslashes
// made slashes when `slashes`. A path that does not fit is refused whole: cut
// short, it could name another program; `text` and `length` then name the
// whole path where it stands.
struct ProgramPath {
    enum Result { Copied, NotFound, TooLong } result;
    const char* text;
    std::size_t length;
};
ProgramPath CopyProgramPath(FarPointer pointer, char* path, std::size_t size, bool slashes);

// Whether a copied program path is DOS's own interpreter in the root
// directory, COMMAND.COM in any case after the `separator`.
bool IsDefaultInterpreter(const char* path, char separator);

// The text of a load-and-execute command tail in far memory: its count byte
// taken at most to 127 and to the bytes that can be read. Null, with a zero
// `length`, for a tail that cannot be read.
const char* CommandTail(FarPointer pointer, std::size_t& length);

// The end of the child that load-and-execute waited for, which 4Dh gives once.
void SetChildEnd(dos::ChildEnd end);

// The DOS error codes of a load-and-execute that could not start, besides
// dos::ErrorFileNotFound and dos::ErrorNotEnoughMemory: each build folds its
// system's reasons into these.
constexpr std::uint16_t ErrorInvalidFunction = 1;  // a reason without a code of its own
constexpr std::uint16_t ErrorPathNotFound = 3;
constexpr std::uint16_t ErrorAccessDenied = 5;
constexpr std::uint16_t ErrorInvalidFormat = 11;

// A start that failed: the one line on standard error that names the program
// and why, "kav: cannot run PATH: REASON" and the build's `lineEnd` (standard
// output keeps only the program's report); then `code` kept for 59h and
// given. `write(bytes, count)` writes to standard error, `writePath()` the
// path as the build holds it.
template <class Write, class WritePath>
std::uint16_t CannotRun(Write write, WritePath writePath, const char* reason, std::size_t reasonLength,
                        const char* lineEnd, std::uint16_t code) {
    static constexpr char lead[] = "kav: cannot run ";
    write(lead, sizeof lead - 1);
    writePath();
    write(": ", 2);
    write(reason, reasonLength);
    write(lineEnd, std::strlen(lineEnd));
    SetExtendedError(code);
    return code;
}

}  // namespace hosted
