// Far memory and I/O ports. GCC's named address spaces are C only, so the
// DOS build reaches memory outside its own segment (the vector table, the
// BIOS data area, video memory, the environment) through FS here.
#pragma once

#include <cstdint>

namespace dosplat {

inline std::uint8_t FarByte(std::uint16_t segment, std::uint16_t offset) {
    std::uint8_t v;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(v) : "r"(segment), "r"(static_cast<std::uint32_t>(offset)) : "memory");
    return v;
}

inline std::uint16_t FarWord(std::uint16_t segment, std::uint16_t offset) {
    std::uint16_t v;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(v) : "r"(segment), "r"(static_cast<std::uint32_t>(offset)) : "memory");
    return v;
}

inline std::uint32_t FarDword(std::uint16_t segment, std::uint16_t offset) {
    std::uint32_t v;
    asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%2), %0"
                 : "=r"(v) : "r"(segment), "r"(static_cast<std::uint32_t>(offset)) : "memory");
    return v;
}

inline void SetFarWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t v) {
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)"
                 : : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "r"(v) : "memory");
}

inline void SetFarDword(std::uint16_t segment, std::uint16_t offset, std::uint32_t v) {
    asm volatile("movw %w0, %%fs\n\tmovl %2, %%fs:(%1)"
                 : : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "r"(v) : "memory");
}

inline std::uint8_t InPort(std::uint16_t port) {
    std::uint8_t v;
    asm volatile("inb %w1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

inline void OutPort(std::uint16_t port, std::uint8_t v) {
    asm volatile("outb %0, %w1" : : "a"(v), "Nd"(port));
}

// The BIOS data area and the fields the platform reads.
constexpr std::uint16_t BiosData = 0x0040;
constexpr std::uint16_t BiosEquipment = 0x0010;
constexpr std::uint16_t BiosVideoMode = 0x0049;
constexpr std::uint16_t BiosColumns = 0x004A;
constexpr std::uint16_t BiosPageSize = 0x004C;
constexpr std::uint16_t BiosCursorWords = 0x0050;
constexpr std::uint16_t BiosActivePage = 0x0062;
constexpr std::uint16_t BiosCrtcPort = 0x0063;
constexpr std::uint16_t BiosLastRow = 0x0084;

// Offsets in the program segment prefix.
constexpr std::uint16_t PspBlockEnd = 0x0002;
constexpr std::uint16_t PspEnvironment = 0x002C;
constexpr std::uint16_t PspCommandTail = 0x0080;

}  // namespace dosplat
