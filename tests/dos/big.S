// BIG.COM: a program that does nothing but is large (61440 bytes), so that
// loading it needs more memory than a small program; the tests run it
// where DOS cannot fit it.
	.code16
	.section .startup,"ax",@progbits
	.globl	_start
_start:
	movw	$0x4C00, %ax
	int	$0x21
	.fill	61440 - 5, 1, 0

	.section .note.GNU-stack,"",@progbits
