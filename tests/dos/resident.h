// What the resident DOS helpers (STRICT, BREAKAT, CRITAT) share: each hooks
// interrupt 21h with a handler of its own (in assembly, in its .cpp), stays
// resident through 31h, and is found again by a later run of the same
// program, which then reads and sets the resident copy's variables (the same
// offsets, in the resident copy's segment).
//
// The handler answers AX = FB00h + its number with BX = 4B56h by giving
// BX = 564Bh and ES = its segment; it passes every other call on.
#pragma once

#include "platform/dos/layout.h"
#include "tests/dos/helper.h"

namespace resident {

using namespace helper;

// The hook's answer to the question every hook shares, in assembly for
// the hook's .cpp (NUMBER: FB00h + the helper's number).
#define RESIDENT_ANSWER(number)        \
    "cmpw $" #number ", %ax\n\t"        \
    "jne 1f\n\t"                        \
    "cmpw $0x4B56, %bx\n\t"             \
    "jne 1f\n\t"                        \
    "movw $0x564B, %bx\n\t"             \
    "pushw %cs\n\t"                     \
    "popw %es\n\t"                      \
    "iretw\n"                           \
    "1:\n\t"

// The segment of the resident copy, or 0 when none is installed.
inline std::uint16_t Find(std::uint16_t number) {
    std::uint16_t bx = 0x4B56, es;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es"
                 : "+b"(bx), "=r"(es), "+a"(number)
                 :
                 : "cc", "memory", "cx", "dx");
    return bx == 0x564B ? es : 0;
}

// Hooks 21h with `hook` (the vector before kept in `previous`) and stays
// resident with the program's code, data and stack.
[[noreturn]] inline void Install(void (*hook)(), std::uint32_t& previous) {
    previous = dos::GetVector(0x21);
    std::uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    dos::SetVector(0x21, MakeFar(cs, static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(hook))));
    std::uint16_t paragraphs = static_cast<std::uint16_t>((reinterpret_cast<std::uintptr_t>(__stack_top) + 15) / 16);
    Dos({.ax = 0x3100, .dx = paragraphs});
    __builtin_unreachable();
}

inline void SetFarByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t v) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                 : : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "q"(v) : "memory");
}

// A variable of the resident copy at `segment`, by its address here.
template <class T>
std::uint16_t Offset(T& variable) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&variable));
}

// The watch that BREAKAT and CRITAT keep: armed by a run of the helper, it
// picks the program that makes the first call after the helper's own end
// (the next command of the batch file) and counts that program's calls
// until its own end. DOSBox's shell calls INT 21h from its BIOS segment,
// F000h: those calls are passed over.
enum Phase : std::uint8_t {
    Idle = 0,
    Arming = 1,    // until the arming run's own 4Ch
    Armed = 2,     // the next call's program is the one watched
    Watching = 3,  // its calls are counted
    Done = 4,      // it has ended
};

// The assembly of that watch, for a hook whose variables are PREFIX_phase
// (byte) and PREFIX_watched (word); goes on at the label 2 for a call of
// the watched program and to PASS for any other.
#define RESIDENT_WATCH(prefix, pass)                  \
    "cmpb $1, %cs:" #prefix "_phase\n\t"              \
    "jne 3f\n\t"                                      \
    "cmpb $0x4C, %ah\n\t"                             \
    "jne " #pass "\n\t"                               \
    "movb $2, %cs:" #prefix "_phase\n\t"              \
    "jmp " #pass "\n"                                 \
    "3:\n\t"                                          \
    "cmpb $2, %cs:" #prefix "_phase\n\t"              \
    "jne 4f\n\t"                                      \
    "pushw %bp\n\t"                                   \
    "movw %sp, %bp\n\t"                               \
    "cmpw $0xF000, 4(%bp)\n\t"                        \
    "pushw 4(%bp)\n\t"                                \
    "popw %cs:" #prefix "_watched\n\t"                \
    "popw %bp\n\t"                                    \
    "je " #pass "\n\t"                                \
    "movb $3, %cs:" #prefix "_phase\n"                \
    "4:\n\t"                                          \
    "cmpb $3, %cs:" #prefix "_phase\n\t"              \
    "jne " #pass "\n\t"                               \
    "pushw %bp\n\t"                                   \
    "movw %sp, %bp\n\t"                               \
    "pushw %ax\n\t"                                   \
    "movw 4(%bp), %ax\n\t"                            \
    "cmpw %cs:" #prefix "_watched, %ax\n\t"           \
    "popw %ax\n\t"                                    \
    "popw %bp\n\t"                                    \
    "jne " #pass "\n\t"                               \
    "cmpb $0x4C, %ah\n\t"                             \
    "jne 2f\n\t"                                      \
    "movb $4, %cs:" #prefix "_phase\n"                \
    "2:\n\t"

}  // namespace resident
