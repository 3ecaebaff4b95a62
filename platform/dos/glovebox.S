// The register glove box: every DOS and BIOS call of the DOS build goes
// through kav_intcall, and load-and-execute through kav_exec.
//
// Both are called from C++ compiled with -m16 (32-bit calling convention,
// regparm(3): the arguments in eax, edx, ecx) and keep what that code relies
// on: ebx, esi, edi, ebp, ds, es, a clear direction flag and a clear high
// half of esp.

	.code16
	.section .text.kav_intcall,"ax",@progbits

// Registers layout (glovebox.h): ax bx cx dx si di bp ds es flags.
	.set	R_AX, 0
	.set	R_BX, 2
	.set	R_CX, 4
	.set	R_DX, 6
	.set	R_SI, 8
	.set	R_DI, 10
	.set	R_BP, 12
	.set	R_DS, 14
	.set	R_ES, 16
	.set	R_FLAGS, 18

// void kav_intcall(uint8_t vector /*al*/, const Registers* in /*dx*/, Registers* out /*cx*/)
	.globl	kav_intcall
	.type	kav_intcall, @function
kav_intcall:
	// The interrupt number is the operand byte of the INT below; the
	// jump after patching it empties the prefetch queue of a 386 or 486.
	movb	%al, %cs:.Lvector
	jmp	.Lpatched
.Lpatched:
	pushl	%ebp
	pushl	%ebx
	pushl	%esi
	pushl	%edi
	pushw	%ds
	pushw	%es
	pushw	%cx			// where the results go

	movw	%dx, %bx
	movw	R_AX(%bx), %ax
	movw	R_CX(%bx), %cx
	movw	R_DX(%bx), %dx
	movw	R_SI(%bx), %si
	movw	R_DI(%bx), %di
	movw	R_BP(%bx), %bp
	pushw	R_DS(%bx)
	pushw	R_ES(%bx)
	movw	R_BX(%bx), %bx
	popw	%es
	popw	%ds

	.byte	0xCD			// INT imm8
.Lvector:
	.byte	0x21

	pushfw
	pushw	%ds
	pushw	%bx
	pushw	%bp
	movw	%sp, %bp		// bp: bp bx ds flags out
	pushw	%ss			// ss is the program's segment throughout
	popw	%ds
	movw	8(%bp), %bx
	movw	%ax, R_AX(%bx)
	movw	%cx, R_CX(%bx)
	movw	%dx, R_DX(%bx)
	movw	%si, R_SI(%bx)
	movw	%di, R_DI(%bx)
	movw	%es, R_ES(%bx)
	popw	R_BP(%bx)
	popw	R_BX(%bx)
	popw	R_DS(%bx)
	popw	R_FLAGS(%bx)
	popw	%cx

	popw	%es
	popw	%ds
	popl	%edi
	popl	%esi
	popl	%ebx
	popl	%ebp
	movzwl	%sp, %esp
	cld
	retl
	.size	kav_intcall, .-kav_intcall

// uint16_t kav_exec(uint32_t path /*eax: segment:offset*/, uint16_t block /*dx*/)
// DOS 4Bh/00h. DOS 2 returns from it with every register but CS:IP
// destroyed, so the stack is found again through variables that CS reaches.
// Gives 0, or the DOS error code.
	.section .text.kav_exec,"ax",@progbits
	.globl	kav_exec
	.type	kav_exec, @function
kav_exec:
	pushl	%ebp
	pushl	%ebx
	pushl	%esi
	pushl	%edi
	pushw	%ds
	pushw	%es
	movw	%ss, %cs:kav_exec_ss
	movw	%sp, %cs:kav_exec_sp

	movw	%dx, %bx		// ES:BX the parameter block
	movw	%ax, %dx		// DS:DX the path
	shrl	$16, %eax
	movw	%ax, %ds
	movw	$0x4B00, %ax
	int	$0x21

	cli
	movw	%cs:kav_exec_ss, %ss
	movw	%cs:kav_exec_sp, %sp
	sti
	movzwl	%sp, %esp
	popw	%es
	popw	%ds
	jc	1f			// the flags are DOS's still
	xorw	%ax, %ax
1:	movzwl	%ax, %eax
	popl	%edi
	popl	%esi
	popl	%ebx
	popl	%ebp
	cld
	retl
	.size	kav_exec, .-kav_exec

	.section .data.kav_exec,"aw",@progbits
	.balign	2
kav_exec_ss:
	.word	0
kav_exec_sp:
	.word	0

	.section .note.GNU-stack,"",@progbits
