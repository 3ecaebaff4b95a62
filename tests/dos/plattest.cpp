// PLATTEST FILE PART: the DOS platform's services exercised one part at a
// time, with what they gave written to FILE as "name value" lines for the
// tests to compare with what DOS, DOSBox's settings or a host oracle say.
//
//   basic      version, date, prefix, environment, vectors, Ctrl-Break
//              setting, device information, memory, file-name parse
//   exec       load-and-execute of RETCODE.COM and of a missing program
//   run PROG   load-and-execute of PROG: the DOS error code, or 0
//   fpu IN     the x87 operations on the cases in file IN (see fpu_oracle.cc)
//   video      text cells, cursor word and BIOS video calls (then SCRDUMP)
//   video-page the same on display page 1, left active
//   modes      text or graphics, columns and rows, for a list of modes
//   divide, overflow, ctrlc, critical, coproc
//              a fault handler entered on a stack of another segment; the
//              handler's entry writes what reached it
#include "platform/dos/layout.h"
#include "platform/testing.h"
#include "tests/dos/helper.h"

using namespace helper;

namespace {

// The program has the 2 KB stack of every .COM of the DOS build: buffers
// are static, and each part is a function of its own.
std::uint16_t outHandle;

Output Out() { return Output(outHandle); }

[[gnu::noinline]] void Line(const char* name, std::uint32_t value, int digits) {
    Output o = Out();
    o.Text(name).Char(' ').Hex(value, digits).Line();
}

std::uint16_t CodeSegment() {
    std::uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

std::uint16_t Offset(const void* p) { return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p)); }

// The program's block cut back to code, data and stack, so that DOS has
// memory for a child and for the foreign stack below.
void ShrinkBlock() { dos::ResizeProgramBlock(machine::ParagraphsUpTo(__stack_top)); }

[[gnu::noinline]] void Basic() {
    dos::Version v = dos::GetVersion();
    Out().Text("version ").Decimal(v.major).Char('.').Decimal(v.minor / 10).Decimal(v.minor % 10).Line();
    dos::Date d = dos::GetDate();
    Out().Text("date ").Decimal(d.year).Char('-').Decimal(d.month / 10).Decimal(d.month % 10).Char('-')
        .Decimal(d.day / 10).Decimal(d.day % 10).Line();
    // The weekday DOS itself gives with the date (0 Sunday), which the
    // service leaves out.
    Line("dos-weekday", Dos({.ax = 0x2A00}).al(), 1);

    // DOS's own record of the program segment prefix (62h), which the
    // platform takes to be its code segment.
    Line("psp-is-cs", Dos({.ax = 0x6200}).bx == CodeSegment(), 1);
    Line("environment-is-psp-2c", dos::EnvironmentSegment() == FarWord(CodeSegment(), 0x2C), 1);
    // The COMSPEC entry, as the environment bytes give it.
    {
        Output o = Out();
        o.Text("comspec ");
        std::uint16_t at = 0;
        while (dos::EnvironmentByte(at) != 0) {
            static const char key[] = "COMSPEC=";
            bool match = true;
            for (std::uint16_t i = 0; i < 8; ++i)
                if (dos::EnvironmentByte(static_cast<std::uint16_t>(at + i)) != static_cast<std::uint8_t>(key[i]))
                    match = false;
            if (match)
                for (std::uint16_t i = 8; dos::EnvironmentByte(static_cast<std::uint16_t>(at + i)); ++i)
                    o.Char(static_cast<char>(dos::EnvironmentByte(static_cast<std::uint16_t>(at + i))));
            while (dos::EnvironmentByte(at) != 0) ++at;
            ++at;
        }
        o.Line();
    }

    // A vector set and read back, then given its value again.
    FarPointer before = dos::GetVector(0x66);
    dos::SetVector(0x66, MakeFar(0x1234, 0x5678));
    Line("vector-set", dos::GetVector(0x66), 8);
    Line("vector-table", FarDword(0, 0x66 * 4), 8);
    dos::SetVector(0x66, before);
    Line("vector-restored", dos::GetVector(0x66) == before, 1);

    FarPointer low = machine::ReadLowMemoryDword(0x0512);
    machine::WriteLowMemoryDword(0x0512, 0xCAFEF00D);
    Line("low-memory", machine::ReadLowMemoryDword(0x0512), 8);
    Line("low-memory-bytes", FarByte(0, 0x512) | FarByte(0, 0x515) << 8, 4);
    machine::WriteLowMemoryDword(0x0512, low);

    // The interrupt flag, and the timer line of the interrupt controller
    // masked and given back as found, unmasked and masked, with the other
    // lines left as they were.
    std::uint8_t pic = InPort(0x21);
    OutPort(0x21, pic & ~1);
    machine::MaskTimerInterrupt();
    std::uint8_t masked = InPort(0x21);
    machine::RestoreTimerInterrupt();
    std::uint8_t unmasked = InPort(0x21);
    OutPort(0x21, pic | 1);
    machine::MaskTimerInterrupt();
    machine::RestoreTimerInterrupt();
    std::uint8_t stillMasked = InPort(0x21);
    OutPort(0x21, pic);
    Line("pic", pic, 2);
    Line("pic-masked", masked ^ (pic & ~1), 2);
    Line("pic-unmasked", unmasked ^ (pic & ~1), 2);
    Line("pic-kept-masked", stillMasked ^ (pic | 1), 2);
    Line("pic-timer-bit", (masked & 1) | (unmasked & 1) << 1, 1);
    std::uint16_t flagsOff, flagsOn;
    machine::DisableInterrupts();
    asm volatile("pushfw\n\tpopw %0" : "=r"(flagsOff));
    machine::EnableInterrupts();
    asm volatile("pushfw\n\tpopw %0" : "=r"(flagsOn));
    Line("interrupt-flag", (flagsOff >> 9 & 1) | (flagsOn >> 9 & 1) << 1, 1);

    std::uint8_t breakCheck = dos::GetBreakCheck();
    dos::SetBreakCheck(1);
    Line("break-on", dos::GetBreakCheck(), 1);
    dos::SetBreakCheck(0);
    Line("break-off", dos::GetBreakCheck(), 1);
    dos::SetBreakCheck(breakCheck);

    Line("device-0", dos::GetDeviceInfo(0), 4);
    Line("device-1", dos::GetDeviceInfo(1), 4);
    Line("device-99", dos::GetDeviceInfo(99), 4);

    // Memory: the room above the stack, the block grown and cut back.
    machine::DataRoom room = machine::GetDataRoom();
    Line("room-begin-is-stack-top", room.begin == __stack_top, 1);
    Line("room-limit", reinterpret_cast<std::uintptr_t>(room.limit), 5);
    Line("paragraphs-10000", machine::ParagraphsUpTo(reinterpret_cast<void*>(0x10000)), 4);
    Line("paragraphs-1001", machine::ParagraphsUpTo(reinterpret_cast<void*>(0x1001)), 4);
    Line("paragraphs-1000", machine::ParagraphsUpTo(reinterpret_cast<void*>(0x1000)), 4);
    Line("top-of-memory", machine::ParagraphsToTopOfMemory() == 0x10000 - CodeSegment(), 1);
    dos::ResizeResult all = dos::ResizeProgramBlock(0xFFFF);
    Line("resize-ffff-error", all.error, 4);
    dos::ResizeResult grown = dos::ResizeProgramBlock(all.largest);
    Line("resize-largest-error", grown.error, 4);
    Line("block-end-is-psp-2", FarWord(CodeSegment(), 2) == CodeSegment() + all.largest, 1);
    dos::ResizeResult cut = dos::ResizeProgramBlock(0x0800);
    Line("resize-800-error", cut.error, 4);
    Line("room-limit-800", reinterpret_cast<std::uintptr_t>(machine::GetDataRoom().limit), 5);
    dos::ResizeProgramBlock(0x1000);
    Line("room-limit-1000", reinterpret_cast<std::uintptr_t>(machine::GetDataRoom().limit), 5);

    // File names parsed as the command execution parses its tail.
    static const std::uint8_t tail[] = " copy sun.bat today.bat\r";
    static std::uint8_t first[37], second[37];
    const std::uint8_t* at = dos::ParseFileName(tail, first, dos::ParseSkipSeparators);
    Line("parse-1-end", static_cast<std::uint32_t>(at - tail), 2);
    at = dos::ParseFileName(at, first, 0);
    Line("parse-2-end", static_cast<std::uint32_t>(at - tail), 2);
    at = dos::ParseFileName(at, second, 0);
    Line("parse-3-end", static_cast<std::uint32_t>(at - tail), 2);
    Output o = Out();
    o.Text("fcb-1 ").Decimal(first[0]).Char(' ');
    for (int i = 1; i < 12; ++i) o.Char(static_cast<char>(first[i]));
    o.Line().Text("fcb-2 ").Decimal(second[0]).Char(' ');
    for (int i = 1; i < 12; ++i) o.Char(static_cast<char>(second[i]));
    o.Line();
}

// 4Dh: the return code of the child that ended last.
std::uint8_t ChildReturnCode() {
    return Dos({.ax = 0x4D00}).al();
}

[[gnu::noinline]] void Exec() {
    ShrinkBlock();
    static std::uint8_t tail[] = "\x02 7\r";
    static std::uint8_t fcb[2][16];
    dos::ExecParameterBlock block{};
    block.environment = 0;
    block.commandTail = dos::FarAddressOf(tail);
    block.firstFcb = dos::FarAddressOf(fcb[0]);
    block.secondFcb = dos::FarAddressOf(fcb[1]);
    // Locals and the registers the compiler keeps must live through it.
    volatile std::uint32_t canary = 0x5EC0DE55;
    static const char child[] = "RETCODE.COM";
    std::uint16_t result = dos::LoadAndExecute(dos::FarAddressOf(child), block);
    Line("exec-result", result, 4);
    Line("exec-child-code", ChildReturnCode(), 2);
    Line("exec-canary", canary, 8);
    std::uint16_t ds, es, ss;
    asm volatile("movw %%ds, %0\n\tmovw %%es, %1\n\tmovw %%ss, %2" : "=r"(ds), "=r"(es), "=r"(ss));
    Line("exec-segments-kept", ds == CodeSegment() && es == ds && ss == ds, 1);
    static const char missing[] = "NOSUCH.COM";
    Line("exec-missing", dos::LoadAndExecute(dos::FarAddressOf(missing), block), 4);
    // A name that is no .COM or .EXE (in either case) is refused as a bad
    // format before DOS is asked, an empty one too.
    static const char empty[] = "";
    Line("exec-empty", dos::LoadAndExecute(dos::FarAddressOf(empty), block), 4);
    static const char batch[] = "C:\\RETCODE.BAT";
    Line("exec-batch", dos::LoadAndExecute(dos::FarAddressOf(batch), block), 4);
    static const char bare[] = "RETCODE";
    Line("exec-no-extension", dos::LoadAndExecute(dos::FarAddressOf(bare), block), 4);
    static const char lower[] = "retcode.com";
    Line("exec-lower-case", dos::LoadAndExecute(dos::FarAddressOf(lower), block), 4);
}

// Load-and-execute of one program with an empty tail: DOS's answer.
[[gnu::noinline]] void Run(const char* program) {
    ShrinkBlock();
    static std::uint8_t tail[] = "\x00\r";
    static std::uint8_t fcb[2][16];
    dos::ExecParameterBlock block{0, dos::FarAddressOf(tail), dos::FarAddressOf(fcb[0]), dos::FarAddressOf(fcb[1])};
    Line("run-result", dos::LoadAndExecute(dos::FarAddressOf(program), block), 4);
}

// --- x87 operations on the cases of a file ---------------------------------

class Input {
public:
    explicit Input(std::uint16_t handle) : handle_(handle) {}
    int Next() {
        if (at_ == size_) {
            size_ = ReadFile(handle_, buffer_, sizeof(buffer_));
            at_ = 0;
            if (size_ == 0) return -1;
        }
        return buffer_[at_++];
    }

private:
    std::uint16_t handle_;
    std::uint16_t at_ = 0, size_ = 0;
    static inline std::uint8_t buffer_[1024];
};

// One line: an operation letter and hexadecimal operands. False at the end.
bool ReadCase(Input& in, char& op, std::uint64_t* operand, int& count) {
    int c;
    do c = in.Next();
    while (c == '\r' || c == '\n');
    if (c < 0) return false;
    op = static_cast<char>(c);
    count = 0;
    bool inNumber = false;
    while ((c = in.Next()) >= 0 && c != '\n') {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) {
            inNumber = false;
            continue;
        }
        if (!inNumber && count < 2) operand[count++] = 0, inNumber = true;
        if (inNumber) operand[count - 1] = operand[count - 1] << 4 | static_cast<unsigned>(digit);
    }
    return true;
}

[[gnu::noinline]] void Float(const char* inputName) {
    std::uint16_t h = OpenFile(inputName);
    if (h == 0xFFFF) Exit(3);
    Input in(h);
    // Every exception masked, so that each case gives its masked result.
    machine::InitFloatUnit(0x037F);
    Output o = Out();
    char op;
    std::uint64_t v[2] = {};
    int n;
    std::uint32_t cases = 0;
    while (ReadCase(in, op, v, n)) {
        std::uint32_t a = static_cast<std::uint32_t>(v[0]), b = static_cast<std::uint32_t>(v[1]);
        o.Char(op).Char(' ');
        switch (op) {
        case 'A': o.Hex(fpu::SingleAdd(a, b), 8); break;
        case 'E': o.Decimal(fpu::SingleEqual(a, b)); break;
        case 'I': o.Hex(static_cast<std::uint32_t>(fpu::SingleToInt32(a)), 8); break;
        case 'F': o.Hex(fpu::Int32ToSingle(static_cast<std::int32_t>(a)), 8); break;
        case 'D': {
            std::uint64_t d = fpu::SingleToDouble(a);
            o.Hex(static_cast<std::uint32_t>(d >> 32), 8).Hex(static_cast<std::uint32_t>(d), 8);
            break;
        }
        case 'S': o.Hex(fpu::DoubleToSingle(v[0]), 8); break;
        default: o.Char('?');
        }
        o.Line();
        ++cases;
    }
    o.Text("cases ").Decimal(cases).Line();
}

// --- video ------------------------------------------------------------------

[[gnu::noinline]] void Video() {
    bios::VideoMode mode = bios::GetVideoMode();
    Line("mode", mode.mode, 2);
    Line("columns", mode.columns, 2);
    Line("page", mode.page, 2);
    Line("last-row", bios::GetLastRow(), 2);
    static const std::uint8_t text[] = "kav cells";
    bios::WriteCells(3, 10, text, 9, 0x4F);
    bios::WriteCells(0, 75, text, 5, 0x07);
    // Rows 5 to 7, columns 20 to 29 scrolled up by one: row 7 there blank in 2Fh.
    bios::ScrollUp(1, 0x2F, 5, 20, 7, 29);
    bios::SetCursorPosition(mode.page, 9, 4);
    bios::CursorState c = bios::GetCursor(mode.page);
    Line("cursor-after-set", static_cast<std::uint32_t>(c.row) << 8 | c.column, 4);
    bios::SetCursorShape(0x0B0C);
    Line("shape-after-set", bios::GetCursor(mode.page).shape, 4);
    bios::SetCursorShape(bios::CursorHidden | 0x0607);
    // The BIOS's cursor word alone: the last word SCRDUMP reads.
    SetFarWord(BiosData, static_cast<std::uint16_t>(BiosCursorWords + 2 * mode.page), Join(12, 34));
    Line("equipment", bios::GetEquipmentWord(), 4);
    Line("equipment-is-bios-word", bios::GetEquipmentWord() == FarWord(BiosData, BiosEquipment), 1);
    std::uint16_t equipment = bios::GetEquipmentWord();
    bios::SetEquipmentWord(static_cast<std::uint16_t>(equipment ^ 0x0002));
    Line("equipment-changed", bios::GetEquipmentWord() ^ equipment, 4);
    bios::SetEquipmentWord(equipment);
}

// Modes set one after another (above FFh through VESA, 10h 4Fh/02h), each
// with the mode 0Fh reports for it, whether the platform finds it shows
// text, its columns and its last row: "mode-MMM NN text C R".
[[gnu::noinline]] void Modes() {
    static const std::uint16_t modes[] = {0x03, 0x13, 0x55, 0x54, 0x6A, 0x101, 0x03};
    for (std::uint16_t m : modes) {
        if (m > 0xFF) dosplat::Video({.ax = 0x4F02, .bx = m});
        else dosplat::Video({.ax = m});
        bios::VideoMode mode = bios::GetVideoMode();
        Output o = Out();
        o.Text("mode-").Hex(m, 3).Char(' ').Hex(mode.mode, 2).Char(' ').Decimal(bios::ShowsText(mode.mode));
        o.Char(' ').Decimal(mode.columns).Char(' ').Decimal(bios::GetLastRow()).Line();
    }
}

// Page 1 made the active page and written: the cells land in its part of
// the display memory. The page stays active for SCRDUMP.
[[gnu::noinline]] void VideoPage() {
    dosplat::Video({.ax = 0x0501});
    Line("page", bios::GetVideoMode().page, 2);
    static const std::uint8_t text[] = "page one";
    bios::WriteCells(2, 4, text, 8, 0x70);
    SetFarWord(BiosData, BiosCursorWords + 2, Join(20, 1));
}

// --- fault handlers ---------------------------------------------------------

// What a handler entry checks: it runs on the program's own stack and
// segments, whatever stack the interrupted code had.
void WriteEntryState() {
    std::uint16_t ds, es, ss;
    std::uint32_t esp;
    asm volatile("movw %%ds, %0\n\tmovw %%es, %1\n\tmovw %%ss, %2\n\tmovl %%esp, %3"
                 : "=r"(ds), "=r"(es), "=r"(ss), "=r"(esp));
    Line("segments-own", ds == CodeSegment() && es == ds && ss == ds, 1);
    Line("stack-own", esp < reinterpret_cast<std::uintptr_t>(__stack_top) &&
                          esp > reinterpret_cast<std::uintptr_t>(__stack_top) - 512, 1);
}

std::uint8_t testedVector;
FarPointer savedVector;
std::uint16_t foreignStack;

void Hook(std::uint8_t vector, machine::Handler handler) {
    testedVector = vector;
    savedVector = dos::GetVector(vector);
    dos::SetVector(vector, machine::HandlerVector(handler));
    Line("handler", machine::HandlerVector(handler), 8);
    Line("handler-segment-is-cs", FarSegment(machine::HandlerVector(handler)) == CodeSegment(), 1);
}

[[noreturn]] void Unhook(std::uint8_t code) {
    dos::SetVector(testedVector, savedVector);
    Exit(code);
}

// A stack in a block of its own, so that SS differs from the program's.
std::uint16_t ForeignStack() {
    ShrinkBlock();
    dosplat::Out r = Dos({.ax = 0x4800, .bx = 0x0100});
    if (r.carry) Exit(4);
    return r.ax;
}

}  // namespace

// The sites of the faults, for the locations the handlers must report.
extern "C" void plattest_divide_site();
extern "C" void plattest_overflow_site();
extern "C" void plattest_int_site();

// Runs `body` (asm) with SS:SP in the foreign block; the asm must not
// return there when it faults, but for the cases that return it restores
// the program's stack.
#define ON_FOREIGN_STACK(body, ...)                                                 \
    asm volatile("movw %%ss, %%cs:plattest_ss\n\t"                                  \
                 "movw %%sp, %%cs:plattest_sp\n\t"                                  \
                 "cli\n\tmovw %w0, %%ss\n\tmovw $0x0FF0, %%sp\n\tsti\n\t" body     \
                 "\n\tcli\n\tmovw %%cs:plattest_ss, %%ss\n\t"                       \
                 "movw %%cs:plattest_sp, %%sp\n\tsti"                               \
                 : : "r"(foreignStack), ##__VA_ARGS__ : "memory", "cc")

extern "C" {
std::uint16_t plattest_ss, plattest_sp;
volatile std::uint8_t plattest_nmi_reached;
void plattest_nmi_previous();
}

// The NMI handler "found before": it notes that it was reached.
asm(".pushsection .text.plattest_nmi_previous,\"ax\",@progbits\n"
    ".globl plattest_nmi_previous\n"
    "plattest_nmi_previous:\n\t"
    "movb $1, %cs:plattest_nmi_reached\n\t"
    "iretw\n"
    ".popsection");

[[noreturn]] void entry::FaultTaken(entry::Fault fault, FarPointer location) {
    Line("fault", static_cast<std::uint8_t>(fault), 2);
    Line("location", location, 8);
    WriteEntryState();
    Unhook(0);
}

[[noreturn]] void entry::CriticalErrorTaken(std::uint8_t errorCode, bool notDisk, std::uint16_t attribute) {
    Line("critical-code", errorCode, 2);
    Line("critical-not-disk", notDisk, 1);
    Line("critical-attribute", attribute, 4);
    WriteEntryState();
    Unhook(0);
}

[[noreturn]] void entry::BreakTaken(std::uint8_t returnCode) {
    Line("break-code", returnCode, 2);
    WriteEntryState();
    Unhook(0);
}

void entry::StartUp() {
    Arguments args = ReadArguments();
    if (args.count < 2) Exit(1);
    outHandle = CreateFile(args.word[0]);
    if (outHandle == 0xFFFF) Exit(2);
    const char* part = args.word[1];
    machine::InitFloatUnit(0x037F);

    if (Same(part, "basic")) Basic();
    else if (Same(part, "exec")) Exec();
    else if (Same(part, "fpu") && args.count == 3) Float(args.word[2]);
    else if (Same(part, "run") && args.count == 3) Run(args.word[2]);
    else if (Same(part, "video")) Video();
    else if (Same(part, "video-page")) VideoPage();
    else if (Same(part, "modes")) Modes();
    else if (Same(part, "divide")) {
        foreignStack = ForeignStack();
        Hook(0x00, machine::Handler::DivideError);
        Line("site", MakeFar(CodeSegment(), Offset(reinterpret_cast<void*>(plattest_divide_site))), 8);
        ON_FOREIGN_STACK("xorw %%cx, %%cx\n\tmovw $1, %%ax\n\txorw %%dx, %%dx\n"
                         ".globl plattest_divide_site\nplattest_divide_site:\n\tdivw %%cx");
        Line("returned", 1, 1);
    } else if (Same(part, "overflow")) {
        foreignStack = ForeignStack();
        Hook(0x04, machine::Handler::Overflow);
        Line("site", MakeFar(CodeSegment(), Offset(reinterpret_cast<void*>(plattest_overflow_site))), 8);
        ON_FOREIGN_STACK("movb $0x7F, %%al\n\taddb $1, %%al\n"
                         ".globl plattest_overflow_site\nplattest_overflow_site:\n\tinto");
        Line("returned", 1, 1);
    } else if (Same(part, "ctrlc")) {
        foreignStack = ForeignStack();
        Hook(0x23, machine::Handler::CtrlC);
        ON_FOREIGN_STACK("int $0x23");
        Line("returned", 1, 1);
    } else if (Same(part, "critical") || Same(part, "critical-in-reset")) {
        // A character device's header: attribute word at offset 4, bit 15 set.
        static std::uint16_t header[9] = {0xFFFF, 0xFFFF, 0x8004, 0, 0, 0, 0, 0, 0};
        foreignStack = ForeignStack();
        Hook(0x24, machine::Handler::CriticalError);
        if (Same(part, "critical-in-reset")) {
            kav_disk_reset_active = 1;
            std::uint8_t action;
            asm volatile("movb $0x55, %%al\n\tint $0x24" : "=a"(action) : : "memory");
            kav_disk_reset_active = 0;
            Line("critical-action", action, 2);
        } else {
            ON_FOREIGN_STACK("pushw %%bp\n\tmovw $0x8100, %%ax\n\tmovw $0x1202, %%di\n\t"
                             "movw %%ds, %%bp\n\tint $0x24\n\tpopw %%bp",
                             "S"(Offset(header)));
        }
        Line("returned", 1, 1);
    } else if (Same(part, "coproc") || Same(part, "coproc-idle")) {
        foreignStack = ForeignStack();
        Hook(0x02, machine::Handler::CoprocessorFault);
        if (Same(part, "coproc-idle")) {
            // Nothing pending: an NMI that goes on to the handler found
            // before, or is returned from when there was none.
            machine::PassOnNmi(MakeFar(CodeSegment(), Offset(reinterpret_cast<void*>(plattest_nmi_previous))));
            ON_FOREIGN_STACK("int $0x02");
            Line("passed-on", plattest_nmi_reached, 1);
            Line("returned", 1, 1);
            plattest_nmi_reached = 0;
            machine::PassOnNmi(0);
            ON_FOREIGN_STACK("int $0x02");
            Line("passed-on-to-none", plattest_nmi_reached, 1);
            Line("returned-alone", 1, 1);
            Unhook(0);
        }
        // A zero-divide pending and unmasked, as if an x87 instruction at
        // plattest_divide_site had raised it.
        static std::uint16_t env[7];
        std::uint32_t linear = (static_cast<std::uint32_t>(CodeSegment()) << 4) +
                               Offset(reinterpret_cast<void*>(plattest_divide_site));
        env[0] = 0x1332;   // control: invalid, zero-divide, overflow unmasked
        env[1] = 0x0084;   // status: error summary, zero-divide
        env[2] = 0xFFFF;   // all registers empty
        env[3] = static_cast<std::uint16_t>(linear);
        env[4] = static_cast<std::uint16_t>((linear >> 4) & 0xF000);
        asm volatile("fldenvs %0" : : "m"(env));
        Line("site", MakeFar(CodeSegment(), Offset(reinterpret_cast<void*>(plattest_divide_site))), 8);
        Line("interrupted", MakeFar(CodeSegment(), Offset(reinterpret_cast<void*>(plattest_int_site))), 8);
        ON_FOREIGN_STACK("int $0x02\n.globl plattest_int_site\nplattest_int_site:");
        Line("returned", 1, 1);
    } else {
        Exit(1);
    }
    Exit(0);
}
