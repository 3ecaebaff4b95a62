// CRITAT: a resident helper that raises the critical-error interrupt (24h)
// on a chosen write of a program (40h, or one character through 06h), as DOS does when a device fails:
// AH = B9h (not a disk; a write; fail, retry and ignore allowed), AL = 0,
// DI = the error code, BP:SI = a device header whose attribute word is the
// one chosen (name "PRN"), the other registers as at the call. It then acts
// on the handler's answer in AL: ignore (0) gives the write as done, retry
// (1) has DOS carry it out, abort (2) ends the program with 0, fail (3)
// fails the call with the carry set and error 83h. DOSBox raises 24h almost
// never.
//
//   CRITAT                       installs it
//   CRITAT N CODE ATTR [ALL]     watches the next program (the next command
//                                of the batch file): its N-th write fails
//                                with error CODE (hexadecimal) on a device of
//                                attribute ATTR (hexadecimal); with ALL,
//                                every write from the N-th on (a printer
//                                that stays off). N = 0: counts only.
//   CRITAT /R FILE               writes what the last watch saw into FILE:
//                                  writes W     the writes it counted
//                                  raised R     the critical errors raised
//                                  answer A     the last answer (FF: none)
#include "tests/dos/resident.h"

using namespace resident;

extern "C" {
std::uint32_t critat_old21;
std::uint16_t critat_target, critat_count, critat_watched, critat_code, critat_raised;
std::uint8_t critat_phase, critat_every, critat_answer;
struct [[gnu::packed]] DeviceHeader {
    std::uint32_t next;
    std::uint16_t attribute, strategy, interrupt;
    char name[8];
} critat_device = {0xFFFFFFFF, 0x8000, 0, 0, {'P', 'R', 'N', ' ', ' ', ' ', ' ', ' '}};
void critat_hook();
}

asm(R"(
	.pushsection .text.critat_hook,"ax",@progbits
	.globl	critat_hook
critat_hook:
	)" RESIDENT_ANSWER(0xFB03) RESIDENT_WATCH(critat, .Lcritat_pass) R"(
	cmpb	$0x40, %ah
	je	5f
	cmpb	$0x06, %ah
	jne	.Lcritat_pass
5:	incw	%cs:critat_count
	pushw	%ax
	movw	%cs:critat_count, %ax
	cmpw	%cs:critat_target, %ax
	je	6f
	jb	7f
	cmpb	$0, %cs:critat_every
	jne	6f
7:	popw	%ax
	jmp	.Lcritat_pass
6:	popw	%ax
	cmpw	$0, %cs:critat_target
	je	.Lcritat_pass
	incw	%cs:critat_raised
	pushw	%ax
	pushw	%bx
	pushw	%cx
	pushw	%dx
	pushw	%si
	pushw	%di
	pushw	%bp
	pushw	%ds
	pushw	%es
	movw	$0xB900, %ax
	movw	%cs:critat_code, %di
	movw	%cs, %bp
	movw	$critat_device, %si
	int	$0x24
	movb	%al, %cs:critat_answer
	popw	%es
	popw	%ds
	popw	%bp
	popw	%di
	popw	%si
	popw	%dx
	popw	%cx
	popw	%bx
	popw	%ax
	cmpb	$1, %cs:critat_answer
	je	.Lcritat_pass		# retry: DOS carries it out
	cmpb	$2, %cs:critat_answer
	jne	8f
	movw	$0x4C00, %ax		# abort
	jmp	.Lcritat_pass
8:	pushw	%bp
	movw	%sp, %bp
	cmpb	$0, %cs:critat_answer
	jne	9f
	movw	%cx, %ax		# ignore: as if written
	andw	$0xFFFE, 6(%bp)
	popw	%bp
	iretw
9:	movw	$0x83, %ax		# fail
	orw	$1, 6(%bp)
	popw	%bp
	iretw
.Lcritat_pass:
	ljmpw	*%cs:critat_old21
	.popsection
)");

void entry::StartUp() {
    Arguments args = ReadArguments();
    std::uint16_t at = Find(0xFB03);
    if (!at) Install(critat_hook, critat_old21);
    if (args.count == 2 && Same(args.word[0], "/R")) {
        std::uint16_t h = CreateFile(args.word[1]);
        if (h == 0xFFFF) Exit(2);
        Output out(h);
        out.Text("writes ").Decimal(FarWord(at, Offset(critat_count))).Line();
        out.Text("raised ").Decimal(FarWord(at, Offset(critat_raised))).Line();
        out.Text("answer ").Hex(FarByte(at, Offset(critat_answer)), 2).Line();
        out.Flush();
        CloseFile(h);
        SetFarByte(at, Offset(critat_phase), Idle);
        Exit(0);
    }
    if ((args.count == 3 || args.count == 4) && args.word[0][0] >= '0' && args.word[0][0] <= '9') {
        SetFarWord(at, Offset(critat_target), ParseNumber(args.word[0]));
        SetFarWord(at, Offset(critat_code), ParseHex(args.word[1]));
        SetFarWord(at, static_cast<std::uint16_t>(Offset(critat_device) + 4), ParseHex(args.word[2]));
        SetFarByte(at, Offset(critat_every), args.count == 4 && Same(args.word[3], "ALL"));
        SetFarWord(at, Offset(critat_count), 0);
        SetFarWord(at, Offset(critat_raised), 0);
        SetFarWord(at, Offset(critat_watched), 0);
        SetFarByte(at, Offset(critat_answer), 0xFF);
        SetFarByte(at, Offset(critat_phase), Arming);
        Exit(0);
    }
    Exit(1);
}
