// STRICT: a resident helper that makes DOS as hard on its callers as MS-DOS
// may be. It hooks interrupt 21h, lets DOSBox's handler do the work, then
// overwrites every register that the function may destroy or leaves
// undefined (DOSBox keeps them all), so that code relying on DOSBox's
// kindness fails in the tests as it would on a real PC:
//   59h (extended error)          CL, DX, SI, DI, BP, DS and ES destroyed
//   4Bh (load and execute)        every register but CS:IP and SS:SP (AX
//                                 kept when it holds an error)
//   4Ah (resize), 44h (IOCTL), 3Eh (close)  AX on success
//   30h (version)                 BX and CX (OEM number and serial)
//   29h (parse), 2Ah (date), 06h, 0Ch  AH (their result is in AL)
//   33h/00h (get Ctrl-Break)      DH (the result is in DL)
// Registers a function returns keep their values; every other function,
// and every register not named, is left as DOSBox leaves it.
//
//   STRICT      installs it (once; a second run changes nothing)
#include "tests/dos/resident.h"

using namespace resident;

extern "C" {
std::uint32_t strict_old21;
void strict_hook();
}

// The poison: a value no caller could take for its own. Segments become the
// BIOS ROM's, where a write does nothing and a read finds no table of ours.
asm(R"(
	.pushsection .text.strict_hook,"ax",@progbits
	.globl	strict_hook
strict_hook:
	)" RESIDENT_ANSWER(0xFB01) R"(
	pushw	%ax			# the function, at 3(%bp) below
	pushfw
	lcallw	*%cs:strict_old21
	pushw	%bp
	movw	%sp, %bp		# 0 bp, 2 ax in, 4 ip, 6 cs, 8 flags
	pushfw
	popw	8(%bp)			# DOS's flags go back to the caller
	cmpb	$0x59, 3(%bp)
	je	.Lstrict_59
	cmpb	$0x4B, 3(%bp)
	je	.Lstrict_4b
	cmpb	$0x4A, 3(%bp)
	je	.Lstrict_ax_on_success
	cmpb	$0x44, 3(%bp)
	je	.Lstrict_ax_on_success
	cmpb	$0x3E, 3(%bp)
	je	.Lstrict_ax_on_success
	cmpb	$0x30, 3(%bp)
	je	.Lstrict_30
	cmpb	$0x33, 3(%bp)
	je	.Lstrict_33
	cmpb	$0x29, 3(%bp)
	je	.Lstrict_ah
	cmpb	$0x2A, 3(%bp)
	je	.Lstrict_ah
	cmpb	$0x06, 3(%bp)
	je	.Lstrict_ah
	cmpb	$0x0C, 3(%bp)
	je	.Lstrict_ah
.Lstrict_done:
	popw	%bp
	addw	$2, %sp			# the flags are in the frame already
	iretw

.Lstrict_59:
	movb	$0xC5, %cl
	movw	$0xD5D5, %dx
	movw	$0x5E5E, %si
	movw	$0xD1D1, %di
	movw	$0xB5B5, 0(%bp)
	pushw	$0xF000
	popw	%ds
	pushw	$0xF000
	popw	%es
	jmp	.Lstrict_done
.Lstrict_4b:
	testb	$1, 8(%bp)
	jnz	1f
	movw	$0xA4A4, %ax
1:	movw	$0xB4B4, %bx
	movw	$0xC4C4, %cx
	movw	$0xD4D4, %dx
	movw	$0x5454, %si
	movw	$0xD4D4, %di
	movw	$0xB4B4, 0(%bp)
	pushw	$0xF000
	popw	%ds
	pushw	$0xF000
	popw	%es
	jmp	.Lstrict_done
.Lstrict_ax_on_success:
	testb	$1, 8(%bp)
	jnz	.Lstrict_done
	movw	$0xA5A5, %ax
	jmp	.Lstrict_done
.Lstrict_30:
	movw	$0xB3B3, %bx
	movw	$0xC3C3, %cx
	jmp	.Lstrict_done
.Lstrict_33:
	cmpb	$0x00, 2(%bp)
	jne	.Lstrict_done
	movb	$0xD3, %dh
	jmp	.Lstrict_done
.Lstrict_ah:
	movb	$0xA6, %ah
	jmp	.Lstrict_done
	.popsection
)");

void entry::StartUp() {
    if (Find(0xFB01)) Exit(0);
    Install(strict_hook, strict_old21);
}
