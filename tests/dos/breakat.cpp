// BREAKAT: a resident helper that plays MS-DOS with BREAK=ON, which looks
// for Ctrl-C at every INT 21h function above 0Ch (25h and 35h included) and
// issues INT 23h there, before the function runs. DOSBox never does.
//
//   BREAKAT           installs it and switches Ctrl-Break checking on
//   BREAKAT N         switches checking on again and watches the next program (the next command of the
//                     batch file): counts its calls above 0Ch and, at the
//                     N-th, issues INT 23h with the registers of the call
//                     (N = 0: counts only)
//   BREAKAT /R FILE   writes what the last watch saw into FILE:
//                       calls C       the calls above 0Ch it counted
//                       fired F       0 none, 1 the program's own handler,
//                                     2 the user's (see below), 3 a handler
//                                     that returned asking for the end
//                       function XX   the function at which it fired
//                       watched SSSS  the code segment of the program watched
//
// The Ctrl-C is issued once, regardless of the checking the program itself
// switches off: stricter than DOS. When vector 23h is not the watched
// program's own at that moment, it is the user's (COMMAND.COM's), which
// DOSBox cannot run headless (its own handler hangs): BREAKAT then does what
// COMMAND.COM's handler has DOS do, ending the program with 0. A handler that
// returns with IRET has the function carried out; one that returns with
// RETF and the carry set has the program ended with 0, as DOS does.
#include "tests/dos/resident.h"

using namespace resident;

extern "C" {
std::uint32_t breakat_old21;
std::uint16_t breakat_target, breakat_count, breakat_watched, breakat_sp;
std::uint8_t breakat_phase, breakat_fired, breakat_function;
void breakat_hook();
}

asm(R"(
	.pushsection .text.breakat_hook,"ax",@progbits
	.globl	breakat_hook
breakat_hook:
	)" RESIDENT_ANSWER(0xFB02) RESIDENT_WATCH(breakat, .Lbreakat_pass) R"(
	cmpb	$0x0C, %ah
	jbe	.Lbreakat_pass
	incw	%cs:breakat_count
	pushw	%ax
	movw	%cs:breakat_count, %ax
	cmpw	%cs:breakat_target, %ax
	popw	%ax
	jne	.Lbreakat_pass
	movb	%ah, %cs:breakat_function
	pushw	%ds
	pushw	%ax
	xorw	%ax, %ax
	movw	%ax, %ds
	movw	0x8E, %ax		# the segment of vector 23h
	cmpw	%cs:breakat_watched, %ax
	popw	%ax
	popw	%ds
	jne	.Lbreakat_user
	movb	$1, %cs:breakat_fired
	movw	%sp, %cs:breakat_sp
	int	$0x23
	cmpw	%sp, %cs:breakat_sp
	je	.Lbreakat_pass		# IRET: the function goes on
	popfw
	jnc	.Lbreakat_pass
	movb	$3, %cs:breakat_fired
	jmp	.Lbreakat_end
.Lbreakat_user:
	movb	$2, %cs:breakat_fired
.Lbreakat_end:
	movb	$4, %cs:breakat_phase
	movw	$0x4C00, %ax
.Lbreakat_pass:
	ljmpw	*%cs:breakat_old21
	.popsection
)");

void entry::StartUp() {
    Arguments args = ReadArguments();
    std::uint16_t at = Find(0xFB02);
    if (!at) {
        Dos({.ax = 0x3301, .dx = 1});
        Install(breakat_hook, breakat_old21);
    }
    if (args.count == 2 && Same(args.word[0], "/R")) {
        std::uint16_t h = CreateFile(args.word[1]);
        if (h == 0xFFFF) Exit(2);
        Output out(h);
        out.Text("calls ").Decimal(FarWord(at, Offset(breakat_count))).Line();
        out.Text("fired ").Decimal(FarByte(at, Offset(breakat_fired))).Line();
        out.Text("function ").Hex(FarByte(at, Offset(breakat_function)), 2).Line();
        out.Text("watched ").Hex(FarWord(at, Offset(breakat_watched)), 4).Line();
        out.Flush();
        CloseFile(h);
        SetFarByte(at, Offset(breakat_phase), Idle);
        Exit(0);
    }
    if (args.count == 1 && args.word[0][0] >= '0' && args.word[0][0] <= '9') {
        // Each watch starts from BREAK=ON, whatever the last program left.
        Dos({.ax = 0x3301, .dx = 1});
        SetFarWord(at, Offset(breakat_target), ParseNumber(args.word[0]));
        SetFarWord(at, Offset(breakat_count), 0);
        SetFarWord(at, Offset(breakat_watched), 0);
        SetFarByte(at, Offset(breakat_fired), 0);
        SetFarByte(at, Offset(breakat_function), 0);
        SetFarByte(at, Offset(breakat_phase), Arming);
        Exit(0);
    }
    Exit(1);
}
