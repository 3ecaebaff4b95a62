// Far addresses for host memory. A FarPointer cannot hold a host address:
// FarAddressOf hands out the segment TokenSegment + n, offset 0, for the
// n-th address registered. Each segment from EnvironmentSegment up to
// TokenSegment names 64 KB of the environment block, so that a block of any
// size the host gives can be addressed.
#include "platform/hosted/hosted.h"
#include "platform/testing.h"

namespace {

constexpr std::size_t TokenSlots = 32;
const void* tokens[TokenSlots];
std::size_t tokensUsed;

}  // namespace

namespace hosted {

const std::uint8_t* Resolve(FarPointer pointer, std::size_t& room) {
    std::uint16_t segment = FarSegment(pointer);
    std::uint16_t offset = FarOffset(pointer);
    if (segment >= EnvironmentSegment && segment < TokenSegment) {
        Block environment = EnvironmentBlock();
        std::size_t at = static_cast<std::size_t>(segment - EnvironmentSegment) << 16 | offset;
        if (at >= environment.size) return nullptr;
        room = environment.size - at;
        return environment.bytes + at;
    }
    if (segment < TokenSegment || static_cast<std::size_t>(segment - TokenSegment) >= tokensUsed) return nullptr;
    room = 0x10000u - offset;
    return static_cast<const std::uint8_t*>(tokens[segment - TokenSegment]) + offset;
}

void ForgetFarAddresses() { tokensUsed = 0; }

}  // namespace hosted

namespace dos {

// 0 when every slot is taken: a far pointer that names nothing.
FarPointer FarAddressOf(const void* data) {
    for (std::size_t i = 0; i < tokensUsed; ++i)
        if (tokens[i] == data) return MakeFar(static_cast<std::uint16_t>(hosted::TokenSegment + i), 0);
    if (tokensUsed == TokenSlots) return 0;
    tokens[tokensUsed] = data;
    return MakeFar(static_cast<std::uint16_t>(hosted::TokenSegment + tokensUsed++), 0);
}

std::uint16_t EnvironmentSegment() { return hosted::EnvironmentSegment; }

std::uint8_t EnvironmentByte(std::uint32_t offset) {
    hosted::Block environment = hosted::EnvironmentBlock();
    if (environment.segment) offset &= 0xFFFF;
    return offset < environment.size ? environment.bytes[offset] : 0;
}

std::uint32_t EnvironmentEnd() {
    hosted::Block environment = hosted::EnvironmentBlock();
    return environment.segment ? 0x10000 : static_cast<std::uint32_t>(environment.size);
}

FarPointer EnvironmentAddress(std::uint32_t offset) {
    return MakeFar(static_cast<std::uint16_t>(hosted::EnvironmentSegment + (offset >> 16)),
                   static_cast<std::uint16_t>(offset));
}

}  // namespace dos
