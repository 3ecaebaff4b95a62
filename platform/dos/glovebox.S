// The register glove box: every DOS and BIOS call of the DOS build goes
// through an interrupt's entry here (glovebox.h), and load-and-execute
// through kav_exec.
//
// They are called from C++ compiled with -m16 and keep what that code relies
// on beyond the registers it hands over: ebp, esi, edi (and kav_exec also
// ebx), ds, es, a clear direction flag and a clear high half of esp.

	.code16

// kav_int21, kav_int10, ...: interrupt VECTOR with the registers as they
// are. Gives back ax, bx, cx, dx and the carry flag as the interrupt leaves
// them; keeps ebp (and, with KEEP, esi, edi, ds and es: DOS's extended
// error, 59h, destroys si, di, bp, ds and es, and some BIOS video functions
// bp, si and di), the high half of esp and a clear direction flag.
	.macro	GLOVE name, vector, keep
	.section .text.\name,"ax",@progbits
	.globl	\name
	.type	\name, @function
\name:
	pushl	%ebp
	.if	\keep
	pushl	%esi
	pushl	%edi
	pushw	%ds
	pushw	%es
	.endif
	int	$0x\vector
	.if	\keep
	popw	%es
	popw	%ds
	popl	%edi
	popl	%esi
	.endif
	popl	%ebp
	movzwl	%sp, %esp		// none of these touches the flags
	cld
	retl
	.size	\name, .-\name
	.endm

	GLOVE	kav_int21, 21, 1
	GLOVE	kav_int10, 10, 1
// The equipment word (11h) comes in AX alone; 20h does not return.
	GLOVE	kav_int11, 11, 0
	GLOVE	kav_int20, 20, 0

// The DOS functions that take or give a segment or an index register have
// entries of their own, which move those to and from ax-dx, so that each is
// called through glovebox.h's Interrupt like every entry here. Each saves
// what its function changes beyond ax-dx, and gives back the high half of
// esp clear and the direction flag clear, as GLOVE does.
	.section .text.kav_int21_moved,"ax",@progbits
// 25h: the vector DS:DX, taken from BX:DX. Changes nothing.
	.globl	kav_int21_set_vector
	.type	kav_int21_set_vector, @function
kav_int21_set_vector:
	pushw	%ds
	movw	%bx, %ds
	int	$0x21
	popw	%ds
	jmp	.Lmoved_return
	.size	kav_int21_set_vector, .-kav_int21_set_vector
// 35h: the vector ES:BX, given back as DX:BX. Changes ES and BX alone.
	.globl	kav_int21_get_vector
	.type	kav_int21_get_vector, @function
kav_int21_get_vector:
	pushw	%es
	int	$0x21
	movw	%es, %dx
	popw	%es
	jmp	.Lmoved_return
	.size	kav_int21_get_vector, .-kav_int21_get_vector
// 29h: the name at DS:SI, taken from DX; the FCB at ES:DI, from BX; SI
// after the name given back in DX. Changes AX, SI and DI.
	.globl	kav_int21_parse_name
	.type	kav_int21_parse_name, @function
kav_int21_parse_name:
	pushl	%esi
	pushl	%edi
	movw	%dx, %si
	movw	%bx, %di
	int	$0x21
	movw	%si, %dx
	popl	%edi
	popl	%esi
.Lmoved_return:
	movzwl	%sp, %esp
	cld
	retl
	.size	kav_int21_parse_name, .-kav_int21_parse_name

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
