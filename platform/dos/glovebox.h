// The one way into DOS and the BIOS. Every software interrupt the DOS build
// issues goes through an entry of glovebox.S, which keeps what the compiled
// code relies on; a call site loads only the registers its function reads
// and takes only those it wants back.
#pragma once

#include <cstdint>

extern "C" {
// Interrupts 21h, 10h, 11h and 20h: the registers as they are in, and out.
// Each keeps every register but ax, bx, cx, dx and the flags (glovebox.S);
// Interrupt below, whose constraints say so, is the one call of them.
void kav_int21();
void kav_int21_set_vector();  // 25h, DS:DX from BX:DX
void kav_int21_get_vector();  // 35h, ES:BX back as DX:BX
void kav_int21_parse_name();  // 29h, DS:SI from DX, ES:DI from BX, SI back in DX
void kav_int10();
void kav_int11();
void kav_int20();
}

namespace dosplat {

// A register that a call leaves as it happens to be.
constexpr std::uint32_t Unset = 0x10000;

// The registers a call sets.
struct In {
    std::uint32_t ax = Unset, bx = Unset, cx = Unset, dx = Unset;
};

// The registers an interrupt gives back.
struct Out {
    std::uint16_t ax, bx, cx, dx;
    bool carry;

    std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
    std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
    std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
    std::uint8_t cl() const { return static_cast<std::uint8_t>(cx); }
    std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
    std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
    std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
};

constexpr std::uint16_t Join(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>(high << 8 | low);
}

// The program's data segment (= code segment = program segment prefix).
inline std::uint16_t OwnSegment() {
    std::uint16_t ds;
    asm("movw %%ds, %0" : "=r"(ds));
    return ds;
}

// The offset of a program-data address in the data segment.
inline std::uint16_t Near(const void* p) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// A register of `in` that is set, or (no code) whatever the register holds.
#define KAV_GLOVEBOX_LOAD(reg, value, constraint) \
    if ((value) == Unset) asm("" : "=" constraint(reg)); else reg = static_cast<std::uint16_t>(value)

// ds and es are the program's segment in and out.
template <void (&Entry)()>
[[gnu::always_inline]] inline Out Interrupt(In in) {
    std::uint16_t ax, bx, cx, dx;
    KAV_GLOVEBOX_LOAD(ax, in.ax, "a");
    KAV_GLOVEBOX_LOAD(bx, in.bx, "b");
    KAV_GLOVEBOX_LOAD(cx, in.cx, "c");
    KAV_GLOVEBOX_LOAD(dx, in.dx, "d");
    bool carry;
    asm volatile("calll %P[entry]"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(carry)
                 : [entry] "i"(Entry)
                 : "memory");
    return {ax, bx, cx, dx, carry};
}
#undef KAV_GLOVEBOX_LOAD

[[gnu::always_inline]] inline Out Dos(In in) { return Interrupt<kav_int21>(in); }
[[gnu::always_inline]] inline Out Video(In in) { return Interrupt<kav_int10>(in); }

}  // namespace dosplat
