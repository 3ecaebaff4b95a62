// The run-time error report: messages, the exact bytes of every report form,
// the key prompt, the location, the fault and critical-error handlers, and a
// failure while a report is under way.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "runtime/command.h"
#include "runtime/date.h"
#include "runtime/machine_state.h"
#include "runtime/messages.h"
#include "runtime/number/numbers.h"
#include "selector/selector.h"
#include "sim_fixture.h"

namespace {

// The copy goes by length, so trailing blanks such as the four in the module name field take part
// in the comparisons.
std::string Chars(const Text& t) { return std::string(reinterpret_cast<const char*>(t.chars), t.length); }

// A call site as the program's code would give it.
const void* CodeAt(FarPointer location) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(location)); }

// The width of four with leading zeros gives nine characters whatever the values are: segment 7
// and offset E0F0h become "0007:E0F0".
std::string LocationText(FarPointer location) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X:%04X", FarSegment(location), FarOffset(location));
    return buf;
}

// The leading line end follows the one that closes the report, which leaves an empty line between
// them. The trailing one is written once the key has been read. These two line ends add to the two
// of ReportOf.
const std::string Prompt = "\r\nHit any key to return to system\r\n";

// The report of `message`, with the location part when `location` is given.
std::string ReportOf(const std::string& message, const std::string& location = "") {
    std::string s = "\r\n" + message;
    // The module name field keeps its full eight characters, so four padding blanks and the
    // leading blank of " at address " stand in a row here.
    if (!location.empty()) s += std::string(" in ") + "module " + "!KAV    " + " at address " + location;
    return s + "\r\n";
}

// The location shown in a report: the eight digits after " at address ".
std::string ShownLocation(const std::string& output) {
    // " at address " is twelve characters long, so the location starts at `at + 12`. Nine
    // characters are taken: two groups of four digits and the colon. A report without a location
    // gives an empty string.
    std::size_t at = output.find(" at address ");
    return at == std::string::npos ? "" : output.substr(at + 12, 9);
}

// A string without two hexadecimal numbers around a colon, the empty one included, gives 0.
// IsReturnPointOfCall turns 0 down, because the address it builds from it cannot lie above the
// caller's start.
FarPointer ParseLocation(const std::string& shown) {
    unsigned segment = 0, offset = 0;
    if (std::sscanf(shown.c_str(), "%4X:%4X", &segment, &offset) != 2) return 0;
    return MakeFar(static_cast<std::uint16_t>(segment), static_cast<std::uint16_t>(offset));
}

// Whether `location` (as machine::LocateCode gives it) is the return point
// of a direct call to `callee` made from the code of `caller`.
bool IsReturnPointOfCall(FarPointer location, const void* caller, const void* callee) {
    // A FarPointer has room for only the low 32 bits of a host address, so the upper bits are
    // borrowed from `caller`. With a caller at 555512340000h, location 12340025h becomes
    // 555512340025h. This holds as long as both lie in the same 4 GB stretch.
    std::uintptr_t start = reinterpret_cast<std::uintptr_t>(caller);
    std::uintptr_t at = (start & ~static_cast<std::uintptr_t>(0xFFFFFFFFu)) | location;
    // A return point lies after the caller's first byte, and 64 KB is the limit for the caller's
    // length. The check also comes before the code bytes are read, so that a wrong location does
    // not lead to a read at an arbitrary address.
    if (at <= start || at - start > 0x10000) return false;
    std::uintptr_t target = reinterpret_cast<std::uintptr_t>(callee);
    // The call instruction that ends at `at`, decoded for each CPU.
#if defined(__x86_64__) || defined(__i386__)
    const std::uint8_t* code = reinterpret_cast<const std::uint8_t*>(at);
    // One opcode byte and four displacement bytes end at the return address, so the instruction
    // starts five bytes before it. A call through a register or a pointer has another opcode and
    // gives false.
    if (code[-5] != 0xE8) return false;  // call rel32
    std::int32_t displacement;
    // The displacement can stand at an odd address, so it is copied and not read through a pointer
    // to a 32-bit type.
    std::memcpy(&displacement, code - 4, 4);
    // The displacement counts from the end of the call, which is the return address itself: with
    // `at` 1025h and a displacement of 0FDBh the target is 2000h. The widening keeps the sign, so
    // calls to lower addresses work too.
    return at + static_cast<std::intptr_t>(displacement) == target;
#elif defined(__aarch64__)
    // BL: 100101, then a signed 26-bit offset in words from the instruction.
    std::uint32_t word;
    std::memcpy(&word, reinterpret_cast<const void*>(at - 4), 4);
    // The upper six bits alone tell a BL; 25h is 100101 in binary.
    if (word >> 26 != 0x25) return false;
    // Shifting left by 6 brings the sign of the 26-bit field to bit 31, and shifting back spreads
    // it. The word 97FFFFFFh gives -1, which is four bytes back.
    std::intptr_t words = static_cast<std::int32_t>(word << 6) >> 6;
    // Here the offset counts from the BL itself, four bytes before the return address, and not
    // from the return address as on x86.
    return at - 4 + static_cast<std::uintptr_t>(words * 4) == target;
#elif defined(__s390x__)
    // BRASL: C0, the link register and 5, then a signed 32-bit offset in
    // halfwords from the instruction, most significant byte first.
    const std::uint8_t* code = reinterpret_cast<const std::uint8_t*>(at - 6);
    // The upper half of the second byte is the link register, which may be any, so only the lower
    // half is compared.
    if (code[0] != 0xC0 || (code[1] & 0x0F) != 5) return false;
    // The cast to a signed type comes after all four bytes are joined, so a top byte of 80h or
    // more gives a negative distance. Bytes 00 00 00 10 give 16 halfwords, 32 bytes on from the
    // instruction.
    std::int32_t halfwords = static_cast<std::int32_t>(std::uint32_t{code[2]} << 24 | std::uint32_t{code[3]} << 16 |
                                                       std::uint32_t{code[4]} << 8 | code[5]);
    return at - 6 + static_cast<std::uintptr_t>(std::intptr_t{halfwords} * 2) == target;
#elif defined(__arm__) && defined(__thumb2__)
    // Thumb-2 BL, two halfwords: 11110 S imm10, then 11 J1 1 J2 imm11; the
    // offset S:I1:I2:imm10:imm11:0 from the instruction's address plus 4
    // (I = not (J xor S)). Code addresses carry the Thumb bit.
    at &= ~std::uintptr_t{1};
    // The bit has to go from both addresses: left in `at`, it would move the reads below by one
    // byte, and left in one of the two only, it would make a matching call compare unequal.
    target &= ~std::uintptr_t{1};
    std::uint16_t first, second;
    std::memcpy(&first, reinterpret_cast<const void*>(at - 4), 2);
    std::memcpy(&second, reinterpret_cast<const void*>(at - 2), 2);
    // The second mask leaves out bits 13 and 11, which are J1 and J2 and may have either value.
    // Bit 12 must be set; it separates BL from BLX, which changes the instruction set.
    if ((first & 0xF800) != 0xF000 || (second & 0xD000) != 0xD000) return false;
    std::uint32_t s = first >> 10 & 1, i1 = ~(second >> 13 ^ s) & 1, i2 = ~(second >> 11 ^ s) & 1;
    std::uint32_t offset = s << 24 | i1 << 23 | i2 << 22 | (first & 0x3FFu) << 12 | (second & 0x7FFu) << 1;
    // The offset has 25 bits with the sign in bit 24; the shift by 7 brings it to bit 31 and back.
    // 1FFFFFEh becomes -2.
    std::int32_t signedOffset = static_cast<std::int32_t>(offset << 7) >> 7;
    // The instruction is four bytes long, so its address plus 4 is `at`, and nothing has to be
    // added.
    return at + static_cast<std::uintptr_t>(std::intptr_t{signedOffset}) == target;
#else
    // Another CPU: within the caller's code is all that is known.
    (void)target;
    // The range check above has already run, so true still means that the location is at most 64
    // KB after the caller's start. The callee is not checked here.
    return true;
#endif
}

// Every numbered error that has a message of its own, with that message to the byte.
const std::map<int, std::string> NumberedMessages = {
    {2, "Syntax error"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {40, "Variable required"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Advanced feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {255, "Unprintable error"},
};
// Numbers kept for operations this program does not have: one neutral wording.
const int OwnWording[] = {3, 4, 19, 20, 39, 50, 56};
const std::string OwnWordingText = "Unsupported operation";

// Tests that go through several cases call SetUp again before each one, so that the output, the
// counters and the state of a finished report do not carry over. A new loop over cases needs the
// same call, ahead of any change to `sim::pc`.
class ReportTest : public SimTest {
protected:
    // Standard input and output as files or the console, as InitConsole finds them.
    static void Redirect(bool input, bool output) {
        // The simulated handles are changed first, because InitConsole and SetRedirectFlags look
        // at them. A test calls this after SetUp and before the code that reports.
        sim::RedirectInput(input);
        sim::RedirectOutput(output);
        InitConsole();
        SetRedirectFlags();
    }
};

// ---- The message table ------------------------------------------------------

TEST_F(ReportTest, EveryNumberedErrorHasItsMessage) {
    for (int n = 0; n < 256; ++n) {
        // The number is added to the class code, so error 5 is looked up as 1005h.
        std::string text = Chars(MessageText(static_cast<MessageCode>(NumberedError + n)));
        auto known = NumberedMessages.find(n);
        bool own = std::find(std::begin(OwnWording), std::end(OwnWording), n) != std::end(OwnWording);
        // The three groups cover all 256 numbers: a message of its own, the shared neutral
        // wording, or the general text. 255 is in the map although its message equals the general
        // one, as it is an entry and not a gap.
        if (known != NumberedMessages.end()) EXPECT_EQ(text, known->second) << n;
        else if (own) EXPECT_EQ(text, OwnWordingText) << n;
        else {
            EXPECT_EQ(text, "Unprintable error") << n;
        }
    }
}

// The second half of the table holds near misses: 0005h, 2005h and 1105h share the low byte of
// 1005h, and 8009h and 9801h lie beside codes that do have a text. A lookup that masks the class
// or takes the nearest entry fails on them.
TEST_F(ReportTest, PiecesAndFatalTextsAndCodesWithoutAnEntry) {
    struct Case {
        MessageCode code;
        const char* text;
    } cases[] = {
        {0x8007, "Hit any key to return to system"},
        {0x8008, " in "},
        {0x800B, "module "},
        {0x800C, " at address "},
        {0x9000, "String space corrupt"},
        {0x9800, "Requires DOS 2.10 or later"},
        {0x9802, "Out of memory"},
        {0x9803, "DOS memory-arena error"},
        {0x9804, "Far heap corrupt"},
        // Lookup is by the exact code: the class counts.
        {0x0005, "Unprintable error"},
        {0x2005, "Unprintable error"},
        {0x1105, "Unprintable error"},
        {0x8000, "Unprintable error"},
        {0x8009, "Unprintable error"},
        {0x9001, "Unprintable error"},
        {0x9400, "Unprintable error"},
        {0x9801, "Unprintable error"},
        {0x9805, "Unprintable error"},
        {0xFFFF, "Unprintable error"},
    };
    for (const Case& c : cases) EXPECT_EQ(Chars(MessageText(c.code)), c.text) << std::hex << c.code;
    EXPECT_EQ(Chars(ModuleNameField()), "!KAV    ");
}

// ---- The report -------------------------------------------------------------

TEST_F(ReportTest, NumberedErrorOnTheConsole) {
    // The key goes into `keysLater` and not into `typeAhead`, since keys that are waiting before
    // the prompt are thrown away and could not answer it.
    sim::pc.keysLater = {'k'};
    int code = Ends([] {
        // The object holds the call site for as long as it lives, so it has to be declared in the
        // same scope as the failing call. Its address is what the report shows.
        RuntimeEntry call(CodeAt(MakeFar(0x1A2B, 0x3C4D)));
        RaiseError(5);
    });
    EXPECT_EQ(code, 5);
    EXPECT_EQ(sim::Output(), ReportOf("Illegal function call", "1A2B:3C4D") + Prompt);
    EXPECT_EQ(sim::pc.directOutputs, static_cast<int>(sim::pc.output.size())) << "one 06h call per character";
    EXPECT_EQ(sim::pc.writeRequests, 0);
    EXPECT_EQ(sim::pc.keyReads, 1);
    EXPECT_TRUE(sim::pc.keysLater.empty()) << "the key answers the prompt";
    // The stored code keeps its class, 1005h, while the program's return code is the number alone,
    // 5.
    EXPECT_EQ(LastErrorCode, 0x1005);
    EXPECT_EQ(sim::pc.log.back(), "4C 5");
}

// The class decides the form. Codes 10xxh return their low byte, so 1046h ends with 70, and the
// 9xxxh codes return 255. The pairs 93FFh/9400h and 97FFh/9800h pin the borders where first the
// location and then the prompt drop out.
TEST_F(ReportTest, EveryReportForm) {
    struct Case {
        MessageCode code;
        const char* message;
        bool location;
        bool prompt;
        int returnCode;
    } cases[] = {
        {0x1005, "Illegal function call", true, true, 5},
        {0x1002, "Syntax error", true, true, 2},
        {0x1008, "Unprintable error", true, true, 8},
        {0x1046, "Permission denied", true, true, 70},
        {0x10FF, "Unprintable error", true, true, 255},
        {0x9000, "String space corrupt", true, true, 255},
        {0x93FF, "Unprintable error", true, true, 255},
        {0x9400, "Unprintable error", false, true, 255},
        {0x97FF, "Unprintable error", false, true, 255},
        {0x9800, "Requires DOS 2.10 or later", false, false, 255},
        {0x9802, "Out of memory", false, false, 255},
        {0x9803, "DOS memory-arena error", false, false, 255},
        {0x9804, "Far heap corrupt", false, false, 255},
        {0x98FF, "Unprintable error", false, false, 255},
    };
    // This address has leading zeros and letter digits, so a report that drops the padding or
    // writes lower case does not match.
    const FarPointer site = MakeFar(0x0007, 0xE0F0);
    for (const Case& c : cases) {
        SetUp();
        int code = Ends([&] {
            // A call site is set for every form, also for those that show none. A missing location
            // is then due to the code's class and not to an unknown site.
            RuntimeEntry call(CodeAt(site));
            ReportError(c.code);
        });
        EXPECT_EQ(code, c.returnCode) << std::hex << c.code;
        std::string expected = ReportOf(c.message, c.location ? "0007:E0F0" : "") + (c.prompt ? Prompt : "");
        EXPECT_EQ(sim::Output(), expected) << std::hex << c.code;
        EXPECT_EQ(sim::pc.keyReads, c.prompt ? 1 : 0) << std::hex << c.code;
        EXPECT_EQ(sim::pc.directOutputs, static_cast<int>(sim::pc.output.size())) << std::hex << c.code;
        EXPECT_EQ(LastErrorCode, c.code);
    }
}

// No call site is set here, so the location is not predictable. The comparisons therefore take
// only the start of the output; `rfind` with position 0 can match nowhere else.
TEST_F(ReportTest, RaiseErrorAndRaiseFatalReportTheirCode) {
    struct Numbered {
        int number;
        const char* message;
    } numbered[] = {
        {2, "Syntax error"},       {8, "Unprintable error"},   {70, "Permission denied"},
        {76, "Path not found"},    {254, "Unprintable error"}, {255, "Unprintable error"},
    };
    for (const Numbered& e : numbered) {
        SetUp();
        // 8 and 254 have no message of their own, yet the program still ends with that number and
        // not with 255.
        EXPECT_EQ(Ends([&e] { RaiseError(static_cast<std::uint8_t>(e.number)); }), e.number);
        EXPECT_EQ(LastErrorCode, NumberedError + e.number);
        EXPECT_EQ(sim::Output().rfind(std::string("\r\n") + e.message + " in ", 0), 0u) << e.number;
    }
    struct Fatal {
        MessageCode code;
        const char* message;
    } fatals[] = {
        {TextSpaceCorrupt, "String space corrupt"},
        {NeedsDos210, "Requires DOS 2.10 or later"},
        {NoRoomForTexts, "Out of memory"},
        {MemoryArenaError, "DOS memory-arena error"},
        {FarHeapCorrupt, "Far heap corrupt"},
    };
    for (const Fatal& f : fatals) {
        SetUp();
        EXPECT_EQ(Ends([&f] { RaiseFatal(f.code); }), 255);
        EXPECT_EQ(LastErrorCode, f.code);
        // The text after the message is left out of the comparison, because String space corrupt
        // goes on with a location and the start-up failures do not.
        EXPECT_EQ(sim::Output().rfind(std::string("\r\n") + f.message, 0), 0u) << std::hex << f.code;
    }
}

TEST_F(ReportTest, LastErrorCodeIsZeroUntilAReport) {
    EXPECT_EQ(LastErrorCode, 0);
    EXPECT_EQ(sim::RunProgram(), 0);
    EXPECT_EQ(LastErrorCode, 0);
}

TEST_F(ReportTest, KeyPromptOnlyWhenNeitherInputNorOutputIsRedirected) {
    for (bool input : {false, true}) {
        for (bool output : {false, true}) {
            SetUp();
            Redirect(input, output);
            // The key is there in all four combinations, so a count of 0 shows that the report did
            // not ask, not that there was nothing to read.
            sim::pc.keysLater = {'k'};
            EXPECT_EQ(Ends([] {
                          RuntimeEntry call(CodeAt(MakeFar(0x0100, 0x0200)));
                          RaiseError(5);
                      }),
                      5);
            bool prompt = !input && !output;
            EXPECT_EQ(sim::Output(), ReportOf("Illegal function call", "0100:0200") + (prompt ? Prompt : ""))
                << "input " << input << " output " << output;
            EXPECT_EQ(sim::pc.keyReads, prompt ? 1 : 0) << "input " << input << " output " << output;
            EXPECT_EQ(sim::pc.writeRequests, 0) << "the report follows redirection through 06h, not 40h";
        }
    }
}

// Both queues are filled with characters that no report contains. '%' answers the prompt, and '~'
// stays behind to show that a single key was taken.
TEST_F(ReportTest, KeysTypedBeforeThePromptAreThrownAwayAndTheKeyIsNotShown) {
    sim::pc.typeAhead = {'#', '@', '\r'};
    sim::pc.keysLater = {'%', '~'};
    EXPECT_EQ(Ends([] { RaiseError(5); }), 5);
    EXPECT_TRUE(sim::pc.typeAhead.empty());
    EXPECT_EQ(sim::pc.keysLater, std::deque<std::uint8_t>{'~'}) << "one key is read";
    std::string out = sim::Output();
    // The typed '\r' is not looked for, because the report's own line ends contain it.
    for (char c : {'#', '@', '%', '~'}) EXPECT_EQ(out.find(c), std::string::npos) << c;
    EXPECT_EQ(out.substr(out.size() - Prompt.size()), Prompt) << "the line ends after the key";
}

TEST_F(ReportTest, EveryLineEndKeepsTheConsoleCursorInStep) {
    struct Case {
        bool inputRedirected;
        std::uint8_t row, column;  // the display's, from 0
        int lineEnds;
    } cases[] = {{false, 0, 0, 4}, {true, 0, 0, 2}, {false, 5, 33, 4}, {true, 10, 79, 2}};
    for (const Case& c : cases) {
        SetUp();
        // The cursor is placed before Redirect runs InitConsole, so that the console starts from
        // the same position as the display.
        sim::pc.display.cursorRow = c.row;
        sim::pc.display.cursorColumn = c.column;
        Redirect(c.inputRedirected, false);
        EXPECT_EQ(Ends([] { RaiseError(5); }), 5);
        CursorPosition at = ScreenCursor();
        // The display counts rows from 0 and the console from 1, hence the extra 1. From display
        // row 5 with the prompt the result is 5 + 1 + 4 = 10; from row 10 without it, 10 + 1 + 2 =
        // 13.
        EXPECT_EQ(at.row, c.row + 1 + c.lineEnds) << int(c.row);
        EXPECT_EQ(at.column, 1) << int(c.row);
    }
}

TEST_F(ReportTest, ReportDropsTemporariesAndResetsTheFloatingPointSupport) {
    // Nothing uses or releases these results, so they are still live when the error is raised, and
    // only the report can bring the count to 0.
    Temp("one");
    Temp("two");
    Temp("three");
    ASSERT_EQ(LiveTemporaries(), 3);
    // This is the control word in place before the program takes the unit over. It has to be set
    // before the two calls below, as it is the value expected back at the end.
    sim::pc.floatControl = 0x027F;
    FindFloatUnitAtStart();
    SetUpFloatSupport();
    EXPECT_EQ(Ends([] { RaiseError(6); }), 6);
    EXPECT_EQ(LiveTemporaries(), 0);
    // Taken, initialised again for the report, given back at the end.
    EXPECT_EQ(sim::pc.floatInits, (std::vector<std::uint16_t>{FloatControlWord, FloatControlWord, 0x027F}));
}

// Two ways lead to the software path: NO87 in the environment, which counts even with nothing
// after the equals sign, and an equipment word without the coprocessor. In both cases the unit
// must not be initialised by the set-up, the report or the end.
TEST_F(ReportTest, ReportLeavesTheUnitAloneOnTheSoftwarePath) {
    for (bool no87 : {false, true}) {
        SetUp();
        if (no87) sim::SetEnvironment({"NO87="});
        else sim::pc.equipment = 0x0020;  // no coprocessor
        // The environment and the equipment word must be in place by now, since the choice between
        // the unit and software is made here.
        FindFloatUnitAtStart();
        SetUpFloatSupport();
        EXPECT_EQ(Ends([] { RaiseError(6); }), 6);
        EXPECT_TRUE(sim::pc.floatInits.empty()) << no87;
        EXPECT_EQ(sim::pc.floatControl, 0x037F) << no87;
    }
}

TEST_F(ReportTest, AReportAsksForTheKeyButAClass98FailureDoesNot) {
    EXPECT_EQ(Ends([] { RaiseError(5); }), 5);
    // DOS function 0Ch empties the keyboard buffer and then runs the function given with it; 07h
    // reads a key without showing it. 4Ch ends the program. Characters written by the report are
    // not entered in this log, so the whole list can be compared.
    EXPECT_EQ(sim::pc.log, (std::vector<std::string>{"0C 07", "4C 5"}));

    SetUp();
    EXPECT_EQ(Ends([] { RaiseFatal(MemoryArenaError); }), 255);
    EXPECT_EQ(sim::pc.log, std::vector<std::string>{"4C 255"});
}

// ---- The location -----------------------------------------------------------

[[gnu::noinline]] Text* CallLeftText(Text* text, std::int16_t count) {
    Text* r = LeftText(text, count);
    asm volatile("" ::: "memory");  // a real call, not a jump, so that it has a return point
    return r;
}

// The address is a real one and changes with every build, so no fixed text can be expected.
// Instead the instruction just before it is decoded and must be a call from CallLeftText to
// LeftText.
TEST_F(ReportTest, LocationIsTheProgramsCallIntoTheRunTimeServices) {
    Text abc = ConstantText("abc");
    // A negative count is what makes LeftText raise error 5. The test sets no call site itself, so
    // the one shown was taken inside LeftText.
    EXPECT_EQ(Ends([&] { CallLeftText(&abc, -1); }), 5);
    FarPointer shown = ParseLocation(ShownLocation(sim::Output()));
    EXPECT_TRUE(IsReturnPointOfCall(shown, reinterpret_cast<const void*>(&CallLeftText),
                                    reinterpret_cast<const void*>(&LeftText)))
        << ShownLocation(sim::Output());
    // Two groups of four upper-case hexadecimal digits.
    EXPECT_EQ(ShownLocation(sim::Output()), LocationText(shown));
}

TEST_F(ReportTest, NestedOperationsKeepTheOutermostCallSite) {
    EXPECT_EQ(Ends([] {
                  RuntimeEntry outer(CodeAt(MakeFar(0x1111, 0x2222)));
                  RuntimeEntry inner(CodeAt(MakeFar(0x3333, 0x4444)));
                  RaiseError(14);
              }),
              14);
    EXPECT_EQ(ShownLocation(sim::Output()), "1111:2222");
}

TEST_F(ReportTest, FailuresInsideCommandExecutionShowTheCallInTheSelector) {
    // Two different failures inside the one call of RunCommandLine.
    std::string shown[2];
    // The two arrays go together by index: a child that is not found gives error 5, and one
    // without enough memory gives error 7.
    std::uint16_t childResults[2] = {dos::ErrorFileNotFound, dos::ErrorNotEnoughMemory};
    int codes[2] = {5, 7};
    for (int i = 0; i < 2; ++i) {
        SetUp();
        sim::RedirectOutput(true);
        std::uint16_t result = childResults[i];
        sim::pc.child = [result](sim::Child&) { return result; };
        EXPECT_EQ(sim::RunProgram(), codes[i]);
        shown[i] = ShownLocation(sim::Output());
        // The expected text takes in the location that was just read from the same output, so this
        // line checks everything around it. The location itself is checked by the call decoding
        // below.
        EXPECT_EQ(sim::Output(), " 2 \r\n" + ReportOf(NumberedMessages.at(codes[i]), shown[i]))
            << "the day line, then the report; no prompt";
        EXPECT_EQ(sim::pc.keyReads, 0);
        EXPECT_TRUE(IsReturnPointOfCall(ParseLocation(shown[i]), reinterpret_cast<const void*>(&RunSelector),
                                        reinterpret_cast<const void*>(&RunCommandLine)))
            << shown[i];
    }
    // Both failures arise at different points inside RunCommandLine, but the outermost call is the
    // same, and so must be the address.
    EXPECT_EQ(shown[0], shown[1]);

    // A text operation that fails in the selector's own code is located at its call.
    SetUp();
    sim::RedirectOutput(true);
    sim::pc.dataRoom.assign(8, 0);  // no room for the date text
    EXPECT_EQ(sim::RunProgram(), 14);
    std::string text = ShownLocation(sim::Output());
    // The day line is missing here because the date text fails before anything is written.
    EXPECT_EQ(sim::Output(), ReportOf("Out of string space", text));
    EXPECT_TRUE(IsReturnPointOfCall(ParseLocation(text), reinterpret_cast<const void*>(&ReadDateFields),
                                    reinterpret_cast<const void*>(&GetDateText)))
        << text;
    EXPECT_NE(text, shown[0]);
}

// ---- Fault handlers ---------------------------------------------------------

TEST_F(ReportTest, FaultsRaiseTheirErrors) {
    using entry::Fault;
    // Overflow is the one fault whose error depends on where it happens: 6 in the program's code,
    // but 5 inside a run-time operation. The others give the same error in both places.
    struct Case {
        Fault fault;
        bool insideRuntime;
        int error;
    } cases[] = {
        {Fault::DivideError, false, 11},       {Fault::DivideError, true, 11},
        {Fault::Overflow, false, 6},           {Fault::Overflow, true, 5},
        {Fault::FloatInvalid, false, 6},       {Fault::FloatInvalid, true, 6},
        {Fault::FloatDivideByZero, false, 11}, {Fault::FloatDivideByZero, true, 11},
        {Fault::FloatOverflow, false, 6},      {Fault::FloatOverflow, true, 6},
    };
    // The two addresses share a segment and differ in the offset, so the output tells which of
    // them the report chose.
    const FarPointer call = MakeFar(0x2000, 0x0123), instruction = MakeFar(0x2000, 0x0ABC);
    for (const Case& c : cases) {
        SetUp();
        Redirect(false, true);
        int code = Ends([&] {
            if (c.insideRuntime) {
                RuntimeEntry entry(CodeAt(call));
                // The call ends the program and does not come back, so the one after the block is
                // reached only when no run-time operation is under way.
                entry::FaultTaken(c.fault, instruction);
            }
            entry::FaultTaken(c.fault, instruction);
        });
        EXPECT_EQ(code, c.error) << int(c.fault) << " inside " << c.insideRuntime;
        // Inside a run-time operation at the program's call, else at the faulting instruction.
        EXPECT_EQ(sim::Output(), ReportOf(NumberedMessages.at(c.error), c.insideRuntime ? "2000:0123" : "2000:0ABC"))
            << int(c.fault) << " inside " << c.insideRuntime;
    }
}

// The cases fix the order of the decisions. From DOS 3 on, extended errors 20h and 21h give 70
// before the code is looked at, so code 0 then causes no disk reset. Otherwise the code decides:
// 0, 1, 9 and 0Ah have errors of their own, 2 and 7 depend on the device, and the rest give 57.
TEST_F(ReportTest, CriticalErrorHandlerDecisions) {
    // For code 2, `notDisk` and bit 7 of `attribute` count together: 24 needs the flag set and the
    // bit clear. 8000h has bit 7 clear and gives 24, while 0080h has it set and gives 71. With the
    // flag clear the attribute makes no difference.
    struct Case {
        const char* what;
        dos::Version version;
        std::uint16_t extended;
        std::uint8_t code;
        bool notDisk;
        std::uint16_t attribute;
        int error;
        bool diskReset;
    } cases[] = {
        {"sharing violation", {3, 0}, 0x20, 2, true, 0x0000, 70, false},
        {"lock violation", {6, 22}, 0x21, 0x0A, false, 0x0080, 70, false},
        {"sharing violation comes before write-protect", {3, 30}, 0x20, 0, false, 0x0000, 70, false},
        {"no extended error below version 3", {2, 11}, 0x20, 2, false, 0x0080, 71, false},
        {"another extended error", {6, 22}, 0x22, 2, false, 0x0080, 71, false},
        {"write-protected", {6, 22}, 0, 0, false, 0x0080, 70, true},
        {"write-protected, version 2", {2, 10}, 0x21, 0, true, 0x0000, 70, true},
        {"unit unknown", {6, 22}, 0, 1, false, 0x0000, 68, false},
        {"out of paper", {6, 22}, 0, 9, true, 0x0000, 27, false},
        {"write fault", {6, 22}, 0, 0x0A, true, 0x0000, 25, false},
        {"not ready on a character device", {6, 22}, 0, 2, true, 0x0000, 24, false},
        {"not ready: flag set, bit 7 clear", {6, 22}, 0, 2, true, 0x8000, 24, false},
        {"not ready: flag set, bit 7 set", {6, 22}, 0, 2, true, 0x0080, 71, false},
        {"not ready: flag clear", {6, 22}, 0, 2, false, 0x0000, 71, false},
        {"not ready: flag clear, bit 7 set", {6, 22}, 0, 2, false, 0x8080, 71, false},
        {"media unknown on a disk", {6, 22}, 0, 7, false, 0x0080, 72, false},
        {"media unknown, flag clear", {6, 22}, 0, 7, false, 0x0000, 72, false},
        {"media unknown on a character device", {6, 22}, 0, 7, true, 0x0000, 57, false},
        {"unknown command", {6, 22}, 0, 3, false, 0x0000, 57, false},
        {"data error", {6, 22}, 0, 4, false, 0x0000, 57, false},
        {"seek error", {6, 22}, 0, 6, false, 0x0000, 57, false},
        {"sector not found", {6, 22}, 0, 8, false, 0x0000, 57, false},
        {"read fault", {6, 22}, 0, 0x0B, true, 0x0000, 57, false},
        {"general failure", {6, 22}, 0, 0x0C, false, 0x0000, 57, false},
        {"beyond the codes", {6, 22}, 0, 0xFF, false, 0x0000, 57, false},
    };
    for (const Case& c : cases) {
        SetUp();
        sim::pc.version = c.version;
        sim::pc.extendedError = c.extended;
        // Redirected input keeps the report from prompting, so any key read counted below would
        // come from the critical-error handler itself.
        Redirect(true, false);
        int code = Ends([&] {
            RuntimeEntry call(CodeAt(MakeFar(0x0ABC, 0x0DEF)));
            entry::CriticalErrorTaken(c.code, c.notDisk, c.attribute);
        });
        EXPECT_EQ(code, c.error) << c.what;
        EXPECT_EQ(sim::Output(), ReportOf(NumberedMessages.at(c.error), "0ABC:0DEF")) << c.what;
        EXPECT_EQ(sim::pc.diskResets, c.diskReset ? 1 : 0) << c.what;
        EXPECT_EQ(sim::pc.keyReads, 0) << c.what << ": the user is never asked";
        if (c.diskReset) {
            EXPECT_EQ(sim::pc.log.front(), "0D") << c.what << ": the reset comes first";
        }
    }
}

// ---- A failure while the report is under way --------------------------------

TEST_F(ReportTest, FailureDuringTheReportEndsAtOnceWithTheFirstReportsCode) {
    // The second failures come in by each route into the report: RaiseError, RaiseFatal, the
    // critical-error handler and the fault handler.
    struct Case {
        const char* what;
        std::function<void()> second;
    } seconds[] = {
        {"numbered error", [] { RaiseError(9); }},
        {"fatal failure", [] { RaiseFatal(TextSpaceCorrupt); }},
        {"start-up failure", [] { RaiseFatal(NeedsDos210); }},
        {"critical error on the output", [] { entry::CriticalErrorTaken(0x0A, true, 0); }},
        {"write-protected output", [] { entry::CriticalErrorTaken(0, false, 0x0080); }},
        {"divide fault", [] { entry::FaultTaken(entry::Fault::DivideError, MakeFar(1, 2)); }},
    };
    struct First {
        std::function<void()> raise;
        int code;
    } firsts[] = {{[] { RaiseError(5); }, 5}, {[] { RaiseFatal(TextSpaceCorrupt); }, 255},
                  {[] { RaiseFatal(NeedsDos210); }, 255}};
    for (const First& first : firsts) {
        for (const Case& c : seconds) {
            SetUp();
            // Two keys are supplied so that a second prompt would find one and show up in the
            // count.
            sim::pc.keysLater = {'k', 'k'};
            ASSERT_EQ(Ends(first.raise), first.code);
            std::string report = sim::Output();
            MessageCode lastError = LastErrorCode;
            int keyReads = sim::pc.keyReads;
            std::size_t logged = sim::pc.log.size();
            // There is no SetUp between the two calls of Ends, since the state left by the first
            // report is what the second failure must meet. A divide fault, 11 on its own, ends
            // with 5 here when error 5 came first.
            EXPECT_EQ(Ends(c.second), first.code) << c.what;
            EXPECT_EQ(sim::Output(), report) << c.what << ": nothing more is written";
            EXPECT_EQ(LastErrorCode, lastError) << c.what;
            EXPECT_EQ(sim::pc.keyReads, keyReads) << c.what << ": no second prompt";
            // Straight to the end: no second prompt, nothing given back twice.
            std::vector<std::string> after(sim::pc.log.begin() + static_cast<std::ptrdiff_t>(logged),
                                           sim::pc.log.end());
            std::vector<std::string> expected;
            // The handler resets the disks before it raises its error, so this one call still
            // comes ahead of the end.
            if (c.what == std::string("write-protected output")) expected.push_back("0D");
            expected.push_back("4C " + std::to_string(first.code));
            EXPECT_EQ(after, expected) << c.what;
        }
    }
}

}  // namespace
