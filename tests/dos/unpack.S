// UNPACK.COM: unpacks a block of KAV.COM's packed format (made at build
// time by cmake/dos-pack.cpp from its test data: long literal runs and long
// matches, with counts of several bytes) with the entry's own unpacker,
// and writes to UNPACK.TXT "unpacked" when the result is the data, the
// whole block was read, the image's first byte was the last one written
// and the byte below it is untouched; "wrong" otherwise.
	.code16
	.section .startup,"ax",@progbits
	.globl	_start
_start:
	movb	$0x5A, guard
	movw	block, %si
	addw	$block + 1, %si		// si: the block's last byte
	movw	$buffer + (data_end - data) - 1, %di
	movw	$block + 1, %dx
#include "platform/dos/unpack.inc"
	movw	$wrong, %bx
	cmpw	%dx, %si
	jne	report
	cmpw	$buffer - 1, %di
	jne	report
	cmpb	$0x5A, guard
	jne	report
	movw	$data, %si
	movw	$buffer, %di
	movw	$data_end - data, %cx
	repe	cmpsb
	jne	report
	movw	$unpacked, %bx
report:
	movw	$0x3C00, %ax
	xorw	%cx, %cx
	movw	$name, %dx
	int	$0x21
	jc	end
	xchgw	%ax, %bx		// bx: the handle; ax: the text
	movw	%ax, %dx
	movw	%ax, %si
	movb	(%si), %cl		// its length, then the text
	incw	%dx
	movb	$0x40, %ah
	int	$0x21
	movb	$0x3E, %ah
	int	$0x21
end:
	movw	$0x4C00, %ax
	int	$0x21

name:	.asciz	"UNPACK.TXT"
unpacked:
	.byte	10
	.ascii	"unpacked\r\n"
wrong:	.byte	7
	.ascii	"wrong\r\n"

	.section .rodata
data:	.incbin	"unpack-fixture.bin"
data_end:
	.balign	2
block:	.incbin	"unpack-fixture.pk"

	.section .bss
guard:	.skip	1
buffer:	.skip	data_end - data

	.section .note.GNU-stack,"",@progbits
