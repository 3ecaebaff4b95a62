// The entry of a DOS .COM program of the DOS build. DOS starts it at
// offset 100h with CS = DS = ES = SS = the program segment prefix.
//
// The segment is laid out as the linker script places it: for the test
// helpers (com.ld) code and static data, the zeroed data, then the
// program's own stack; for KAV.COM (kav.ld) the stack, the zeroed data,
// the resident code and data, then the transient part. Above all that lies
// the room for texts, up to the 64 KB end of the segment.

	.code16
	.section .startup,"ax",@progbits
	.globl	_start
	.type	_start, @function
_start:
	// A 386 or later, tested with 8086 instructions only: an 8086 or 186
	// keeps flag bits 12-15 set, a 286 in real mode keeps them clear.
	pushfw
	popw	%ax
	movw	%ax, %cx
	andw	$0x0FFF, %ax
	pushw	%ax
	popfw
	pushfw
	popw	%ax
	andw	$0xF000, %ax
	cmpw	$0xF000, %ax
	je	.Lold_processor
	movw	%cx, %ax
	orw	$0x7000, %ax
	pushw	%ax
	popfw
	pushfw
	popw	%ax
	pushw	%cx
	popfw
	testw	$0x7000, %ax
	jnz	.Lnew_processor
	// Right here: an 8086 has only the short conditional jumps, and the
	// near JMP over this.
.Lold_processor:
	movw	$.Lold_message, %dx
	movb	$0x09, %ah
	int	$0x21
	// The run has failed: 255 for IF ERRORLEVEL, from DOS 2 on. DOS 1
	// has no 4Ch (its 30h leaves AL 0) and ends through 20h.
	movb	$0x30, %ah
	int	$0x21
	cmpb	$2, %al
	jb	1f
	movw	$0x4CFF, %ax
	int	$0x21
1:	int	$0x20
.Lnew_processor:

#ifdef KAV_PACKED
	// KAV.COM holds the rest of its image packed, right after this code:
	// the block's length, then the block. It is unpacked in place, from
	// the top down, on the stack DOS set up above the image: the memory
	// DOS gave must hold both (kav.ld).
	movw	%cs, %bx
	movw	0x0002, %ax		// the segment after the block
	subw	%bx, %ax
	cmpw	$kav_start_paragraphs, %ax
	jb	.Lno_room
	movw	__packed, %si
	addw	$__packed + 1, %si	// si: the block's last byte
	movw	$__transient_end - 1, %di
	movw	$__packed + 1, %dx
#include "unpack.inc"
#ifdef KAV_STACK_PROBE
	// The stack-probe build: the stack's place above the entry painted.
	movw	$__packed, %di
	movw	$__stack_top, %cx
	subw	%di, %cx
	movb	$0xA5, %al
	rep	stosb
#endif
#else
	// The code, data and stack must lie inside the memory DOS gave: the
	// word at offset 2 of the prefix is the segment after the block.
	movw	%cs, %bx
	movw	0x0002, %ax
	subw	%bx, %ax
	cmpw	$kav_image_paragraphs, %ax
	jb	.Lno_room
	cld
#endif
	movw	$__bss_start, %di
	movw	$__bss_end, %cx
	subw	%di, %cx
	xorb	%al, %al
	rep	stosb

	cli
	movw	$__stack_top, %sp
	sti
	movzwl	%sp, %esp
	xorl	%ebp, %ebp
#ifdef KAV_USAGE
	// KAV /? shows the usage and ends there; anything else comes back.
	calll	kav_answer_usage
#endif
	calll	StartUp		// entry::StartUp (platform/services.h)
	// StartUp never returns.
	movw	$0x4CFF, %ax
	int	$0x21


.Lno_room:
	movw	$.Lno_room_message, %dx
	movb	$0x09, %ah
	int	$0x21
	movw	$0x4CFF, %ax
	int	$0x21

.Lold_message:
	.ascii	"kav needs a 386 or later\r\n$"
.Lno_room_message:
	.ascii	"\r\nOut of memory\r\n$"
	.size	_start, .-_start

	.section .note.GNU-stack,"",@progbits
