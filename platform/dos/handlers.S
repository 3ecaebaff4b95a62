// The handlers the run-time code installs on interrupt vectors (see
// machine::HandlerVector). Each is entered from outside the program with
// any SS:SP; none returns to the interrupted work (except where noted):
// each takes the program's own stack afresh, sets DS and ES, and enters the
// run-time code through entry:: (platform/services.h, C names), its
// arguments in eax, edx and ecx (-mregparm=3).

#include "platform/fault_numbers.h"

	.code16
	.section .text.kav_handlers,"ax",@progbits

// Vector 00h. A 386 reports the faulting instruction itself.
	.globl	kav_divide_handler
kav_divide_handler:
	popw	%ax			// IP
	popw	%dx			// CS
	movb	$KAV_FAULT_DIVIDE_ERROR, %cl
	jmp	.Lfault

// Vector 04h, the INTO trap: the address pushed is the instruction after
// the one-byte INTO, so the INTO itself is one byte before it.
	.globl	kav_overflow_handler
kav_overflow_handler:
	popw	%ax
	decw	%ax
	popw	%dx
	movb	$KAV_FAULT_OVERFLOW, %cl
.Lfault:
	call	.Lown_stack
	shll	$16, %edx		// location: CS in the high word
	movw	%ax, %dx
	movzbl	%cl, %eax
	calll	FaultTaken

// Vector 02h, through which a PC/AT routes coprocessor errors. An NMI
// with no coprocessor exception pending (a parity or I/O check) is not the
// program's business: it goes on, as it arrived, to the handler that was
// there before (kav_nmi_previous), or is returned from when there was none.
	.globl	kav_coprocessor_handler
kav_coprocessor_handler:
	pushw	%ax
	fnstsw	%ax
	testb	$0x80, %al		// error summary
	jnz	1f
	popw	%ax
	cmpl	$0, %cs:kav_nmi_previous
	je	2f
	ljmpw	*%cs:kav_nmi_previous
2:	iretw
1:	popw	%ax
	popw	%ax			// IP
	popw	%dx			// CS
	call	.Lown_stack
	shll	$16, %edx
	movw	%ax, %dx
	movl	%edx, %eax
	calll	kav_coprocessor_fault

// Vector 24h. DI low byte: the error code; AH bit 7: not a disk; BP:SI:
// the failing device's header, whose attribute word is at offset 4.
	.globl	kav_critical_error_handler
kav_critical_error_handler:
	cmpb	$0, %cs:kav_disk_reset_active
	je	1f
	movb	$0, %al			// during the disk reset: ignore
	iretw
1:	movw	%di, %cx
	movb	%ah, %dl
	shrb	$7, %dl
	movw	%bp, %ds
	movw	4(%si), %bx
	call	.Lown_stack
	movzbl	%cl, %eax
	movzbl	%dl, %edx
	movzwl	%bx, %ecx
	calll	CriticalErrorTaken

// Vector 23h, Ctrl-C.
	.globl	kav_ctrl_c_handler
kav_ctrl_c_handler:
	call	.Lown_stack
	movl	$255, %eax
	calll	BreakTaken

// Vectors 34h to 3Dh. The program issues none of these interrupts; one
// that arrives anyway is returned from.
	.globl	kav_float_support_handler
kav_float_support_handler:
	iretw

// The program's own stack, emptied, with DS = ES = SS = CS, interrupts on.
// Keeps ax, cx, dx, bx; returns (near) on the new stack.
.Lown_stack:
	popw	%si			// the return address
	movw	%cs, %di
	cli
	movw	%di, %ss
	movw	$__stack_top, %sp
	movw	%di, %ds
	movw	%di, %es
	movzwl	%sp, %esp
	cld
	sti
	jmp	*%si

	.section .bss.kav_nmi_previous,"aw",@nobits
	.globl	kav_nmi_previous
	.balign	4
kav_nmi_previous:
	.skip	4

	.section .note.GNU-stack,"",@progbits
