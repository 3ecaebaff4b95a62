// The entry of a DOS .COM program of the DOS build. DOS starts it at
// offset 100h with CS = DS = ES = SS = the program segment prefix.
//
// The segment is laid out as the linker script places it: code and static
// data, the zeroed data, the program's own 2 KB stack, the transient part
// of KAV.COM, then the room for texts up to the 64 KB end of the segment.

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
	jz	.Lold_processor

#ifdef KAV_PACKED
	// KAV.COM holds the rest of its image packed (an LZ4 block), right
	// after this code: the block's length, then the block. It is unpacked
	// from a copy above the transient part's place, so the memory DOS gave
	// must hold that copy too, with room for the stack DOS set up above it.
	movw	__packed, %cx
	addw	$2, %cx			// cx: the packed bytes
	movw	$__transient_end + 256 + 15, %dx
	addw	%cx, %dx
	jc	.Lno_room
	shrw	$4, %dx			// dx: the paragraphs needed
	movw	%cs, %bx
	movw	0x0002, %ax		// the segment after the block
	subw	%bx, %ax
	cmpw	%dx, %ax
	jb	.Lno_room

	// The copy, from the top down: it may overlap the packed data.
	movw	$__packed - 1, %si
	addw	%cx, %si
	movw	$__transient_end - 1, %di
	addw	%cx, %di
	std
	rep	movsb
	cld
	// Unpacked, the image is as the file would hold it: the transient
	// part right after the resident data. It then moves up to its place
	// above the stack, from the top down.
	movw	$__transient_end + 2, %si
	movw	__transient_end, %cx
	movw	$__resident_start, %di
	call	.Lunpack
	movw	$__transient_size, %cx
	movw	$__transient_load - 1, %si
	addw	%cx, %si
	movw	$__transient_end - 1, %di
	std
	rep	movsb
	cld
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
	calll	_ZN5entry7StartUpEv
	// StartUp never returns.
	movw	$0x4CFF, %ax
	int	$0x21

.Lold_processor:
	movw	$.Lold_message, %dx
	movb	$0x09, %ah
	int	$0x21
	int	$0x20

.Lno_room:
	movw	$.Lno_room_message, %dx
	movb	$0x09, %ah
	int	$0x21
	movw	$0x4CFF, %ax
	int	$0x21

#ifdef KAV_PACKED
// Unpacks the LZ4 block of cx bytes at si to di. Each sequence: a token
// (literal count in the high half, match length - 4 in the low half; 15
// means more bytes follow, added while they are 255), the literals, then
// the match's distance back (a word) and its length bytes; the last
// sequence has literals only. Leaves si after the block.
.Lunpack:
	movw	%si, %dx
	addw	%cx, %dx		// dx: the block's end
	xorw	%ax, %ax
1:	lodsb
	movb	%al, %bl		// bl: the token
	movw	%ax, %cx
	shrw	$4, %cx
	cmpb	$15, %cl
	jne	3f
2:	lodsb
	addw	%ax, %cx
	cmpb	$255, %al
	je	2b
3:	rep	movsb			// the literals
	cmpw	%dx, %si
	jae	6f
	lodsw
	movw	%ax, %bp		// bp: the distance back
	xorw	%ax, %ax
	movb	%bl, %cl
	andw	$15, %cx
	cmpb	$15, %cl
	jne	5f
4:	lodsb
	addw	%ax, %cx
	cmpb	$255, %al
	je	4b
5:	addw	$4, %cx
	pushw	%si
	movw	%di, %si
	subw	%bp, %si
	rep	movsb			// forward, byte by byte: it may overlap
	popw	%si
	jmp	1b
6:	ret
#endif

.Lold_message:
	.ascii	"kav needs a 386 or later\r\n$"
.Lno_room_message:
	.ascii	"\r\nOut of memory\r\n$"
	.size	_start, .-_start

	.section .note.GNU-stack,"",@progbits
