// NOP.COM: ends at once with return code 0, the baseline beside which
// KAV.COM's run is timed.
	.code16
	.section .startup,"ax",@progbits
	.globl	_start
_start:
	movw	$0x4C00, %ax
	int	$0x21
	.section .note.GNU-stack,"",@progbits
