// The one way into DOS and the BIOS: a set of registers in, a set out.
// Every software interrupt the DOS build issues goes through CallInterrupt.
#pragma once

#include <cstdint>

namespace dosplat {

// The registers a DOS or BIOS function reads or sets. ds and es must hold a
// valid segment; NewRegisters() gives the program's own.
struct Registers {
    std::uint16_t ax, bx, cx, dx, si, di, bp, ds, es, flags;

    std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
    std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
    std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
    std::uint8_t cl() const { return static_cast<std::uint8_t>(cx); }
    std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
    std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
    std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
    bool carry() const { return flags & 1; }
};
static_assert(sizeof(Registers) == 20, "the layout glovebox.S reads and writes");

constexpr std::uint16_t Join(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>(high << 8 | low);
}

// The program's data segment (= code segment = program segment prefix).
inline std::uint16_t OwnSegment() {
    std::uint16_t ds;
    asm("movw %%ds, %0" : "=r"(ds));
    return ds;
}

[[gnu::always_inline]] inline Registers NewRegisters() {
    Registers r{};
    r.ds = r.es = OwnSegment();
    return r;
}

// The offset of a program-data address in the data segment.
inline std::uint16_t Near(const void* p) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace dosplat

// Issues interrupt `vector` with the registers of `in` and stores the
// registers it returns in `out` (which may be `in`).
extern "C" [[gnu::regparm(3)]] void kav_intcall(std::uint8_t vector, const dosplat::Registers* in,
                                                 dosplat::Registers* out);

namespace dosplat {
// The registers of `r` in, and back in `r` after the interrupt.
inline Registers& Call(std::uint8_t vector, Registers& r) {
    kav_intcall(vector, &r, &r);
    return r;
}
inline Registers& Dos(Registers& r) { return Call(0x21, r); }
inline Registers& Video(Registers& r) { return Call(0x10, r); }
}  // namespace dosplat
