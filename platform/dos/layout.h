// The program's segment as the linker script lays it out, and the parts of
// the DOS platform that its assembly and C++ share.
#pragma once

#include <cstdint>

extern "C" {
// The zeroed data and the program's own stack (its size is the linker
// script's: KAV.COM's below the zeroed data, the helpers' right after it).
extern std::uint8_t __bss_start[];
extern std::uint8_t __bss_end[];
extern std::uint8_t __stack_bottom[];
extern std::uint8_t __stack_top[];
// The transient part of KAV.COM, right above the stack (empty in the test
// helpers).
extern std::uint8_t __transient_start[];
extern std::uint8_t __transient_end[];

// The handler stubs of handlers.S.
void kav_divide_handler();
void kav_overflow_handler();
void kav_coprocessor_handler();
void kav_critical_error_handler();
void kav_ctrl_c_handler();
void kav_float_support_handler();

// Where kav_coprocessor_handler passes on an NMI that is not the
// coprocessor's (segment in the high word); 0 for none.
extern std::uint32_t kav_nmi_previous;

// Set while dos::DiskReset runs: a critical error then is answered with
// "ignore" instead of being reported.
extern volatile std::uint8_t kav_disk_reset_active;

// Entered from kav_coprocessor_handler on the program's stack with the
// interrupted CS:IP.
[[noreturn]] void kav_coprocessor_fault(std::uint32_t interrupted);

// Load-and-execute through glovebox.S.
[[gnu::regparm(3)]] std::uint16_t kav_exec(std::uint32_t path, std::uint16_t block);
}

namespace dosplat {
// The segment right after the program's memory block.
std::uint16_t BlockEnd();
}  // namespace dosplat
