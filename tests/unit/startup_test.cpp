// Start-up and program end: the machine taken over step by step, and given
// back exactly on every way out.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "runtime/number/numbers.h"
#include "selector/selector.h"
#include "sim_fixture.h"

namespace {

std::string VectorSet(int number) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "25 %02X", number);
    return buf;
}

std::string Resize(unsigned paragraphs) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "4A %04X", paragraphs);
    return buf;
}

using Log = std::vector<std::string>;

void Append(Log& log, std::initializer_list<int> vectors) {
    for (int v : vectors) log.push_back(VectorSet(v));
}
void AppendRange(Log& log, int first, int last) {
    for (int v = first; v <= last; ++v) log.push_back(VectorSet(v));
}

std::string Join(const Log& log) {
    std::string s;
    for (const std::string& e : log) s += e + " | ";
    return s;
}

constexpr std::uint16_t NoCoprocessor = 0x0020;

class StartUpTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        std::copy(std::begin(sim::pc.vectors), std::end(sim::pc.vectors), before);
    }

    // A fresh machine between the cases of a table.
    static void Fresh() {
        sim::Reset();
        sim::FillVectors();
    }

    // The vectors whose value differs from the one they had before the run.
    std::string ChangedVectors() const {
        std::string s;
        for (int n = 0; n < 256; ++n)
            if (sim::pc.vectors[n] != before[n]) s += VectorSet(n) + " ";
        return s;
    }

    static std::uint16_t DataSegmentParagraphs() { return machine::ParagraphsUpTo(machine::GetDataRoom().limit); }

    // Index of the first log entry at or after `from` equal to `entry`, or -1.
    static int Find(const std::string& entry, int from = 0) {
        const Log& log = sim::pc.log;
        for (int i = from; i < static_cast<int>(log.size()); ++i)
            if (log[static_cast<std::size_t>(i)] == entry) return i;
        return -1;
    }
    static int FindLastStartingWith(const std::string& prefix) {
        const Log& log = sim::pc.log;
        for (int i = static_cast<int>(log.size()) - 1; i >= 0; --i)
            if (log[static_cast<std::size_t>(i)].rfind(prefix, 0) == 0) return i;
        return -1;
    }
    static int FindFirstStartingWith(const std::string& prefix, int from = 0) {
        const Log& log = sim::pc.log;
        for (int i = from; i < static_cast<int>(log.size()); ++i)
            if (log[static_cast<std::size_t>(i)].rfind(prefix, 0) == 0) return i;
        return -1;
    }

    FarPointer before[256];
};

// ---- Start-up, step by step -------------------------------------------------

TEST_F(StartUpTest, StartUpTakesOverTheMachineInTheOrderOfItsSteps) {
    struct Case {
        const char* what;
        std::uint16_t equipment;
        std::vector<std::string> environment;
        bool coprocessorHooked;
    } cases[] = {
        {"coprocessor", 0x0022, {}, true},
        {"no coprocessor", NoCoprocessor, {}, false},
        {"NO87 with a coprocessor", 0x0022, {"NO87=x"}, false},
    };
    for (const Case& c : cases) {
        Fresh();
        sim::pc.equipment = c.equipment;
        sim::SetEnvironment(c.environment);
        FarPointer keptAtChild = 0;
        sim::pc.child = [&](sim::Child&) -> std::uint16_t {
            keptAtChild = sim::pc.lowMemory512;
            return 0;
        };
        EXPECT_EQ(sim::RunProgram(), 0) << c.what;
        Log expected;
        expected.push_back("table 23");                              // the Ctrl-C handler before any DOS call
        expected.push_back(Resize(DataSegmentParagraphs()));        // cut back to the data segment
        Append(expected, {0x00});                                    // divide error
        if (c.coprocessorHooked) Append(expected, {0x02});           // the coprocessor's fault
        AppendRange(expected, 0x34, 0x3D);                           // the floating-point support
        Append(expected, {0x00, 0x04, 0x24});                        // the fault handlers
        Append(expected, {0xEF, 0xF0});                              // the keyboard and timer values kept
        expected.push_back("4A FFFF");                               // must be refused ...
        expected.push_back(Resize(sim::pc.availableParagraphs));    // ... then the largest size
        expected.push_back("33 01 0");                               // Ctrl-Break checking off
        ASSERT_GE(sim::pc.log.size(), expected.size()) << c.what;
        Log start(sim::pc.log.begin(), sim::pc.log.begin() + static_cast<std::ptrdiff_t>(expected.size()));
        EXPECT_EQ(start, expected) << c.what << "\n  got: " << Join(start) << "\n want: " << Join(expected);
        EXPECT_EQ(keptAtChild, 0u) << c.what << ": 0000:0512 as before while the child runs";
        EXPECT_EQ(sim::pc.lowMemory512, 0u) << c.what << ": and at the end";
    }
}

// EFh, F0h and 0000:0512 hold the keyboard, timer and clock-tick vectors'
// start-up values while the program runs (here: at the key prompt after a
// failed command), their own values while the child runs and after the end.
TEST_F(StartUpTest, SparesHoldTheStartUpValuesWhileTheProgramRunsAndTheirOwnOtherwise) {
    const FarPointer own[3] = {MakeFar(0x1111, 0x00EF), MakeFar(0x2222, 0x00F0), MakeFar(0x3333, 0x0512)};
    sim::pc.vectors[0xEF] = own[0];
    sim::pc.vectors[0xF0] = own[1];
    sim::pc.lowMemory512 = own[2];
    struct Spares {
        FarPointer keyboard, timer, clockTick;
        bool operator==(const Spares&) const = default;
    };
    auto spares = [] { return Spares{sim::pc.vectors[0xEF], sim::pc.vectors[0xF0], sim::pc.lowMemory512}; };
    Spares atChild{}, atPrompt{};
    sim::pc.child = [&](sim::Child&) -> std::uint16_t {
        atChild = spares();
        return 2;  // not started: error 5 and the key prompt
    };
    sim::pc.onKeyRead = [&] { atPrompt = spares(); };
    EXPECT_EQ(sim::RunProgram(), 5);
    const Spares theirOwn{own[0], own[1], own[2]};
    EXPECT_TRUE(atChild == theirOwn);
    EXPECT_TRUE((atPrompt == Spares{before[0x09], before[0x08], before[0x1C]}));
    EXPECT_TRUE(spares() == theirOwn);
}

// What a child leaves in the spares is what the user gets back at the end.
TEST_F(StartUpTest, WhatTheChildLeavesInTheSparesIsGivenBackAtTheEnd) {
    const FarPointer left[3] = {MakeFar(0x4444, 0x00EF), MakeFar(0x5555, 0x00F0), MakeFar(0x6666, 0x0512)};
    sim::pc.child = [&](sim::Child&) -> std::uint16_t {
        sim::pc.vectors[0xEF] = left[0];
        sim::pc.vectors[0xF0] = left[1];
        sim::pc.lowMemory512 = left[2];
        return 0;
    };
    EXPECT_EQ(sim::RunProgram(), 0);
    EXPECT_EQ(sim::pc.vectors[0xEF], left[0]);
    EXPECT_EQ(sim::pc.vectors[0xF0], left[1]);
    EXPECT_EQ(sim::pc.lowMemory512, left[2]);
    EXPECT_EQ(sim::pc.vectors[0x09], before[0x09]);
    EXPECT_EQ(sim::pc.vectors[0x1C], before[0x1C]);
}

TEST_F(StartUpTest, VectorsChangeOnlyWithInterruptsOffOrTheTimerMasked) {
    EXPECT_EQ(sim::RunProgram(), 0);
    EXPECT_GT(sim::pc.log.size(), 40u);
    EXPECT_EQ(sim::pc.vectorSetsWithInterruptsOn, 0);
    EXPECT_FALSE(sim::pc.interruptsDisabled) << "interrupts are enabled again";
    EXPECT_FALSE(sim::pc.timerMasked);
}

// The timer line is masked while the end sets the keyboard and clock-tick
// vectors, and then given back as it was found: masked by another program,
// it stays masked.
TEST_F(StartUpTest, TheTimerLineIsGivenBackMaskedOrUnmaskedAsFound) {
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "masked before" : "unmasked before");
        Fresh();
        sim::pc.timerMasked = masked;
        EXPECT_EQ(sim::RunProgram(), 0);
        EXPECT_EQ(sim::pc.timerMasked, masked);
        EXPECT_EQ(sim::pc.vectorSetsWithInterruptsOn, 0) << "masked (or interrupts off) while vectors are set";
    }
}

TEST_F(StartUpTest, MemoryBlockIsCutToTheDataSegmentAndGrownToTheLargestSize) {
    for (std::uint16_t largest : {std::uint16_t{0x9F00}, std::uint16_t{0x4321}}) {
        Fresh();
        sim::pc.availableParagraphs = largest;
        EXPECT_EQ(sim::RunProgram(), 0);
        ASSERT_GE(sim::pc.resizeRequests.size(), 3u);
        EXPECT_EQ(sim::pc.resizeRequests[0], DataSegmentParagraphs());
        EXPECT_EQ(sim::pc.resizeRequests[1], 0xFFFF);
        EXPECT_EQ(sim::pc.resizeRequests[2], largest);
    }
}

TEST_F(StartUpTest, MemoryServiceRefusalsAtStartUpAreStartUpFailures) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* message;
        std::vector<std::uint16_t> requests;  // after the cut back to the data segment
    } cases[] = {
        {"FFFFh granted", [] { sim::pc.availableParagraphs = 0xFFFF; }, "DOS memory-arena error", {0xFFFF}},
        {"chain of blocks damaged",
         [] {
             sim::pc.arenaFailure = 7;
             sim::pc.arenaFailureAfter = 1;
         },
         "DOS memory-arena error", {0xFFFF}},
        {"refused for lack of memory twice",
         [] {
             sim::pc.arenaFailure = 8;
             sim::pc.arenaFailureAfter = 1;
         },
         "DOS memory-arena error", {0xFFFF, 0}},
        {"another refusal",
         [] {
             sim::pc.arenaFailure = 9;
             sim::pc.arenaFailureAfter = 1;
         },
         "Far heap corrupt", {0xFFFF}},
        {"an invalid function",
         [] {
             sim::pc.arenaFailure = 1;
             sim::pc.arenaFailureAfter = 1;
         },
         "Far heap corrupt", {0xFFFF}},
    };
    for (const Case& c : cases) {
        Fresh();
        sim::pc.typeAhead = {'a'};
        sim::pc.keysLater = {'b'};
        c.arrange();
        EXPECT_EQ(sim::RunProgram(), 255) << c.what;
        EXPECT_EQ(sim::Output(), std::string("\r\n") + c.message + "\r\n") << c.what;
        std::vector<std::uint16_t> requests(sim::pc.resizeRequests.begin() + 1, sim::pc.resizeRequests.end());
        EXPECT_EQ(requests, c.requests) << c.what;
        EXPECT_EQ(sim::pc.keyReads, 0) << c.what << ": no key prompt";
        EXPECT_EQ(Find("33 01 0"), -1) << c.what << ": Ctrl-Break checking not yet touched";
        EXPECT_EQ(sim::pc.breakCheck, 1) << c.what;
        EXPECT_EQ(ChangedVectors(), "") << c.what << ": every vector replaced by then is given back";
        EXPECT_EQ(sim::pc.vectorSetsWithInterruptsOn, 0) << c.what;
        EXPECT_EQ(sim::pc.children.size(), 0u) << c.what;
    }
}

TEST_F(StartUpTest, VersionTests) {
    struct Case {
        std::uint8_t major, minor;
        int code;        // -1: interrupt 20h
        const char* output;
    } cases[] = {
        {1, 0, -1, ""},
        {1, 25, -1, ""},
        {2, 0, 255, "\r\nRequires DOS 2.10 or later\r\n"},
        {2, 9, 255, "\r\nRequires DOS 2.10 or later\r\n"},
        {2, 10, 0, ""},
        {2, 11, 0, ""},
        {3, 0, 0, ""},
        {5, 0, 0, ""},
        {6, 22, 0, ""},
        {7, 10, 0, ""},
    };
    for (const Case& c : cases) {
        Fresh();
        sim::pc.version = {c.major, c.minor};
        EXPECT_EQ(sim::RunProgram(), c.code) << int(c.major) << "." << int(c.minor);
        EXPECT_EQ(sim::Output(), c.output) << int(c.major) << "." << int(c.minor);
        EXPECT_EQ(sim::pc.keyReads, 0) << int(c.major) << "." << int(c.minor);
        EXPECT_EQ(ChangedVectors(), "") << int(c.major) << "." << int(c.minor);
        EXPECT_EQ(sim::pc.children.size(), c.code == 0 ? 1u : 0u) << int(c.major) << "." << int(c.minor);
        if (c.major < 2) {
            // The Ctrl-C handler alone, which the end gives back (DOS sets
            // 23h from the program segment prefix).
            EXPECT_EQ(sim::pc.log, (Log{"table 23", "20"})) << "nothing else is changed before the end";
        }
    }
}

TEST_F(StartUpTest, VersionFailureGivesBackOnlyTheVectorsReplacedByThen) {
    sim::pc.version = {2, 0};
    EXPECT_EQ(sim::RunProgram(), 255);
    int end = Find("4C 255");
    ASSERT_GE(end, 0);
    // Replaced before the version is judged: 23h, 00h, 02h and 34h to 3Dh; 3Eh saved.
    for (int v : {0x04, 0x24, 0xEF, 0xF0, 0x09, 0x1C, 0x08}) EXPECT_EQ(Find(VectorSet(v)), -1) << std::hex << v;
    for (int v : {0x00, 0x02, 0x23, 0x34, 0x3D}) EXPECT_EQ(sim::pc.vectors[v], before[v]) << std::hex << v;
    EXPECT_EQ(Find("33 01 0"), -1);
    EXPECT_EQ(Find("cursor shown"), -1);
    EXPECT_EQ(sim::pc.display.cellWrites, 0);
    EXPECT_EQ(sim::pc.resizeRequests.size(), 1u) << "the block is not grown";
}

TEST_F(StartUpTest, ProgramVariablesAreClearedBeforeTheVersionIsJudged) {
    Text leftOver = ConstantText("12-31-1999");
    for (std::uint8_t major : std::initializer_list<std::uint8_t>{2, 1}) {
        Fresh();
        sim::pc.version = {major, 0};
        for (Single& key : Variables.MonthKeyTable) key = SingleOf(9);
        Variables.DateOfToday = leftOver;
        sim::RunProgram();
        int cleared = 0;
        for (const Single& key : Variables.MonthKeyTable) cleared += key.bits == 0;
        if (major == 2) {
            EXPECT_EQ(cleared, 12) << "cleared before the 2.10 test";
            EXPECT_EQ(Variables.DateOfToday.length, 0);
        } else {
            EXPECT_EQ(cleared, 0) << "below 2 the program ends before clearing them";
            EXPECT_EQ(Variables.DateOfToday.length, 10);
        }
    }
}

// ---- NO87 and the floating-point set-up -------------------------------------

TEST_F(StartUpTest, No87Entries) {
    const std::string v31(31, 'q'), v32(32, 'r'), v33(33, 's'), v64(64, 't'), v200(200, 'u');
    // 100 KB of other entries first: more than a segment.
    std::vector<std::string> large(100, "PAD=" + std::string(1020, 'p'));
    large.push_back("NO87=far");
    struct Case {
        std::vector<std::string> environment;
        std::string written;  // once at start-up and once after the command
        bool software;
    } cases[] = {
        {{"NO87=  abc"}, "abc\r\n", true},
        {{"NO87=abc"}, "abc\r\n", true},
        {{"NO87="}, "", true},
        {{"NO87=   "}, "", true},
        {{"NO87= a b "}, "a b \r\n", true},
        {{"PATH=C:\\DOS", "NO87=on"}, "on\r\n", true},
        {{"COMSPEC=\\COMMAND.COM", "NO87=1", "PROMPT=$p$g"}, "1\r\n", true},
        {{"no87=abc"}, "", false},
        {{"No87=abc"}, "", false},
        {{"XNO87=abc"}, "", false},
        {{"NO87"}, "", false},
        {{"NO8=abc"}, "", false},
        {{"NO87X=abc"}, "", false},
        {{"PATH=NO87=abc"}, "", false},
        {{" NO87=abc"}, "", false},
        {{}, "", false},
        {{"NO87=" + v31}, v31 + "\r\n", true},
        {{"NO87=" + v32}, v32 + "\r\n", true},
        {{"NO87=" + v33}, v33 + "\r\n", true},
        {{"NO87=" + v64}, v64 + "\r\n", true},
        {{"NO87=" + v200}, v200 + "\r\n", true},
        {large, "far\r\n", true},
    };
    for (const Case& c : cases) {
        Fresh();
        sim::SetEnvironment(c.environment);
        std::string what = c.environment.empty() ? "(empty)" : c.environment.back();
        FloatPath atChild = FloatPath::Hardware;
        std::uint16_t controlAtChild = 0;
        sim::pc.child = [&](sim::Child&) -> std::uint16_t {
            atChild = ActiveFloatPath;
            controlAtChild = sim::pc.floatControl;
            return 0;
        };
        EXPECT_EQ(sim::RunProgram(), 0) << what;
        EXPECT_EQ(sim::Output(), c.written + c.written) << what;
        EXPECT_EQ(atChild, c.software ? FloatPath::Software : FloatPath::Hardware) << what;
        EXPECT_EQ(Find("25 02") >= 0, !c.software) << what << ": the coprocessor's fault vector";
        EXPECT_EQ(controlAtChild, 0x037F) << what << ": the user's control word";
    }
}

TEST_F(StartUpTest, No87TextComesBeforeAnythingElseAndAgainAfterTheCommand) {
    sim::SetEnvironment({"NO87=  abc"});
    sim::RedirectOutput(true);
    EXPECT_EQ(sim::RunProgram(), 0);
    EXPECT_EQ(sim::Output(), "abc\r\n 2 \r\nabc\r\n");  // 22 December 2026 is a Tuesday
    EXPECT_EQ(sim::pc.directOutputs, 0) << "written with write-to-handle";
}

TEST_F(StartUpTest, No87TextPrecedesTheVersionFailure) {
    sim::SetEnvironment({"NO87=  abc"});
    sim::pc.version = {2, 0};
    EXPECT_EQ(sim::RunProgram(), 255);
    EXPECT_EQ(sim::Output(), "abc\r\n\r\nRequires DOS 2.10 or later\r\n");
}

TEST_F(StartUpTest, CoprocessorFromTheEquipmentWord) {
    for (std::uint16_t equipment : {std::uint16_t{0x0022}, std::uint16_t{0x0002}, std::uint16_t{0x0020},
                                    std::uint16_t{0x0031}, std::uint16_t{0xFFFD}}) {
        Fresh();
        sim::pc.equipment = equipment;
        FloatPath atChild = FloatPath::Software;
        sim::pc.child = [&](sim::Child&) -> std::uint16_t {
            atChild = ActiveFloatPath;
            return 0;
        };
        EXPECT_EQ(sim::RunProgram(), 0);
        bool coprocessor = equipment & 2;
        EXPECT_EQ(atChild, coprocessor ? FloatPath::Hardware : FloatPath::Software) << std::hex << equipment;
        EXPECT_EQ(Find("25 02") >= 0, coprocessor) << std::hex << equipment;
        EXPECT_EQ(sim::pc.floatResets > 0, coprocessor) << std::hex << equipment << ": reinitialised at the end";
        EXPECT_EQ(ChangedVectors(), "") << std::hex << equipment;
    }
}

// The coprocessor: taken with the program's control word after FNINIT, given
// back to the child and at every end as the user had it (what the child left
// is the user's from then on), the NMI chain pointed at the vector found;
// on the software path, or with no coprocessor, no x87 instruction at all.
TEST_F(StartUpTest, TheCoprocessorIsGivenBackAsTheUserHadItOnEveryPath) {
    constexpr std::uint16_t User = 0x0272, LeftByChild = 0x0363, Program = FloatControlWord;
    struct Case {
        const char* what;
        std::uint16_t equipment;
        std::vector<std::string> environment;
        std::uint16_t childResult;  // 0, or a DOS error: error 5 and its report
        std::vector<std::uint16_t> inits;
    } cases[] = {
        {"coprocessor, normal end", 0x0022, {}, 0, {Program, User, Program, LeftByChild}},
        {"coprocessor, error end", 0x0022, {}, 2, {Program, User, Program, Program, LeftByChild}},
        {"no coprocessor", NoCoprocessor, {}, 0, {}},
        {"no coprocessor, error end", NoCoprocessor, {}, 2, {}},
        {"NO87 with a coprocessor", 0x0022, {"NO87="}, 0, {}},
        {"NO87 with a coprocessor, error end", 0x0022, {"NO87="}, 2, {}},
    };
    for (const Case& c : cases) {
        Fresh();
        sim::pc.equipment = c.equipment;
        sim::SetEnvironment(c.environment);
        sim::RedirectInput(true);
        sim::pc.floatControl = User;
        std::uint16_t atChild = 0;
        sim::pc.child = [&](sim::Child&) -> std::uint16_t {
            atChild = sim::pc.floatControl;
            sim::pc.floatControl = LeftByChild;
            return c.childResult;
        };
        EXPECT_EQ(sim::RunProgram(), c.childResult ? 5 : 0) << c.what;
        EXPECT_EQ(atChild, User) << c.what;
        EXPECT_EQ(sim::pc.floatControl, LeftByChild) << c.what;
        EXPECT_EQ(sim::pc.floatInits, c.inits) << c.what;
        EXPECT_EQ(sim::pc.floatWithoutCoprocessor, 0) << c.what;
        EXPECT_EQ(sim::pc.nmiPassedTo, c.inits.empty() ? 0 : before[0x02]) << c.what;
    }
}

// ---- The end, on every path -------------------------------------------------

TEST_F(StartUpTest, NormalRunWritesNothingOfItsOwnAndReturnsZero) {
    EXPECT_EQ(sim::RunProgram(), 0);
    EXPECT_EQ(sim::Output(), "");
    EXPECT_EQ(sim::pc.keyReads, 0);
    EXPECT_EQ(sim::pc.log.back(), "4C 0");
    EXPECT_EQ(ChangedVectors(), "");
    EXPECT_EQ(sim::pc.breakCheck, 1);
    EXPECT_FALSE(sim::pc.display.CursorHidden());
}

TEST_F(StartUpTest, EndingGivesEverythingBackInOrder) {
    struct Case {
        const char* what;
        std::uint16_t childResult;
        std::uint8_t childCode;  // the interpreter's own return code
        bool inputRedirected;
        int code;
        bool prompt;
    } cases[] = {
        {"normal end", 0, 0, false, 0, false},
        {"the interpreter ended with 1", 0, 1, false, 1, false},
        {"the interpreter ended with 137", 0, 137, false, 137, false},
        {"numbered error", dos::ErrorFileNotFound, 0, false, 5, true},
        {"numbered error, input redirected", dos::ErrorFileNotFound, 0, true, 5, false},
        {"out of memory for the child", dos::ErrorNotEnoughMemory, 0, false, 7, true},
    };
    for (const Case& c : cases) {
        Fresh();
        sim::RedirectInput(c.inputRedirected);
        std::uint16_t result = c.childResult;
        std::uint8_t code = c.childCode;
        sim::pc.child = [result, code](sim::Child& child) {
            child.returnCode = code;
            return result;
        };
        EXPECT_EQ(sim::RunProgram(), c.code) << c.what;
        // After the memory taken back from the child, the interpreter's
        // return code fetched when it ran, then the end; the code changes
        // nothing on the way.
        int last = FindLastStartingWith("4A ");
        ASSERT_GE(last, 0);
        Log ending(sim::pc.log.begin() + last + 1, sim::pc.log.end());
        Log expected;
        if (c.childResult == 0) expected.push_back("4D");
        if (c.prompt) expected.push_back("0C 07");
        expected.push_back("cursor shown");
        Append(expected, {0x1C, 0x09, 0xEF, 0xF0});
        expected.push_back("33 01 1");
        Append(expected, {0x04, 0x24});
        AppendRange(expected, 0x34, 0x3E);
        Append(expected, {0x02, 0x00});  // 23h is left to DOS's end
        expected.push_back("4C " + std::to_string(c.code));
        EXPECT_EQ(ending, expected) << c.what << "\n  got: " << Join(ending) << "\n want: " << Join(expected);
        EXPECT_EQ(ChangedVectors(), "") << c.what;
    }
}

TEST_F(StartUpTest, EveryVectorIsGivenBackOnEveryPath) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int code;
        int breakAtEnd;  // the user had 1
    } cases[] = {
        {"normal end", [] {}, 0, 1},
        {"normal end, no coprocessor", [] { sim::pc.equipment = NoCoprocessor; }, 0, 1},
        {"normal end, NO87", [] { sim::SetEnvironment({"NO87=x"}); }, 0, 1},
        {"numbered error", [] { sim::pc.child = [](sim::Child&) -> std::uint16_t { return 2; }; }, 5, 1},
        {"out of memory after the command",
         [] {
             // The block cannot grow back after the command.
             sim::pc.arenaFailure = dos::ErrorNotEnoughMemory;
             sim::pc.arenaFailureAfter = 3;
         },
         7, 1},
        {"version 2.00", [] { sim::pc.version = {2, 0}; }, 255, 1},
        {"memory arena at start-up",
         [] {
             sim::pc.arenaFailure = 7;
             sim::pc.arenaFailureAfter = 1;
         },
         255, 1},
        // A memory-service failure during the command's run gives back the
        // vectors replaced and the Ctrl-Break setting, which was changed.
        {"memory arena before the command",
         [] {
             sim::pc.arenaFailure = 7;
             sim::pc.arenaFailureAfter = 2;
         },
         255, 1},
        {"memory arena after the command",
         [] {
             sim::pc.arenaFailure = 7;
             sim::pc.arenaFailureAfter = 3;
         },
         255, 1},
        {"far heap after the command",
         [] {
             sim::pc.arenaFailure = 4;
             sim::pc.arenaFailureAfter = 3;
         },
         255, 1},
    };
    for (const Case& c : cases) {
        Fresh();
        c.arrange();
        EXPECT_EQ(sim::RunProgram(), c.code) << c.what;
        EXPECT_EQ(ChangedVectors(), "") << c.what;
        EXPECT_EQ(sim::pc.breakCheck, c.breakAtEnd) << c.what;
        EXPECT_EQ(sim::pc.vectorSetsWithInterruptsOn, 0) << c.what;
        EXPECT_EQ(sim::pc.log.back(), "4C " + std::to_string(c.code)) << c.what;
    }
}

// ---- Ctrl-Break checking ----------------------------------------------------

TEST_F(StartUpTest, CtrlBreakIsOffWhileTheProgramRunsAndGivenBackAtTheEnd) {
    struct Case {
        std::uint8_t user;
        int childSets;  // -1: left as it was
        std::uint8_t atEnd;
    } cases[] = {{1, -1, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 1}, {1, 1, 1}};
    for (const Case& c : cases) {
        for (std::uint16_t childResult : {std::uint16_t{0}, std::uint16_t{2}}) {
            Fresh();
            sim::pc.breakCheck = c.user;
            int seen = -1;
            sim::pc.child = [&](sim::Child&) -> std::uint16_t {
                seen = sim::pc.breakCheck;
                if (c.childSets >= 0) sim::pc.breakCheck = static_cast<std::uint8_t>(c.childSets);
                return childResult;
            };
            sim::RunProgram();
            std::string what = "user " + std::to_string(c.user) + ", child " + std::to_string(c.childSets) +
                               ", child result " + std::to_string(childResult);
            EXPECT_EQ(seen, c.user) << what << ": the child runs with the user's setting";
            EXPECT_EQ(sim::pc.breakCheck, c.atEnd) << what;
            // Off from start-up to the command, and again from the command to the end.
            int off = Find("33 01 0");
            int firstScreen = Find("cursor hidden");
            EXPECT_GE(off, 0) << what;
            EXPECT_LT(off, firstScreen) << what << ": off before the selector runs";
            int child = Find("4B");
            int offAgain = FindFirstStartingWith("33 01", child);
            ASSERT_GE(offAgain, 0) << what;
            EXPECT_EQ(sim::pc.log[static_cast<std::size_t>(offAgain)], "33 01 0") << what;
            EXPECT_EQ(sim::pc.log[static_cast<std::size_t>(FindLastStartingWith("33 01"))], "33 01 " + std::to_string(c.atEnd)) << what;
        }
    }
}

// ---- CloseFiles, EndProgram, ExitProgram ------------------------------------

TEST_F(StartUpTest, CloseFilesWritesNothingAndLeavesTheProgramInItsOwnCode) {
    // The run-time services open no file: whatever numbers the program
    // lists, nothing is closed and nothing is written. Once the call has
    // returned the program runs its own code again: an overflow trap there
    // is its own (error 6, not 5 as inside an operation), located at the
    // trapping instruction rather than at the call.
    sim::RedirectOutput(true);
    InitConsole();
    SetRedirectFlags();
    CloseFiles(4, 3, 4, 20, 0);
    CloseFiles(1, 3);
    CloseFiles(0);
    EXPECT_EQ(sim::pc.log, Log{});
    EXPECT_EQ(sim::Output(), "");
    EXPECT_EQ(Ends([] { entry::FaultTaken(entry::Fault::Overflow, MakeFar(0x1234, 0x5678)); }), 6);
    EXPECT_EQ(sim::Output(), "\r\nOverflow in module !KAV     at address 1234:5678\r\n");
}

TEST_F(StartUpTest, EndProgramEndsWithZero) {
    EXPECT_EQ(Ends([] { EndProgram(); }), 0);
    // Nothing was taken over, so nothing is given back.
    EXPECT_EQ(sim::pc.log, Log{"4C 0"});
    EXPECT_EQ(sim::Output(), "");
}

TEST_F(StartUpTest, ExitProgramPassesTheCodeOn) {
    for (int code : {0, 1, 5, 70, 254, 255}) {
        EXPECT_EQ(Ends([code] { ExitProgram(static_cast<std::uint8_t>(code)); }), code);
        EXPECT_EQ(sim::pc.log.back(), "4C " + std::to_string(code));
    }
}

// ---- Ctrl-C -----------------------------------------------------------------

TEST_F(StartUpTest, CtrlCHandlerIsInPlaceWheneverAnotherVectorIsTheProgramsOwn) {
    sim::SetEnvironment({"NO87=abc"});  // a text written through DOS while vectors are taken
    EXPECT_EQ(sim::RunProgram(), 0);
    const Log& log = sim::pc.log;
    // Taken before every other vector and every DOS call at start-up, and
    // again after the command, through the vector table itself (DOS may
    // issue INT 23h at any call above 0Ch).
    EXPECT_EQ(log.front(), "table 23");
    int child = Find("4B");
    ASSERT_GE(child, 0);
    EXPECT_EQ(log.at(static_cast<std::size_t>(child) + 1), "table 23");
    EXPECT_EQ(std::count(log.begin(), log.end(), "table 23"), 2);
    // Given back after every other vector of the program: before the child
    // runs (the keyboard vectors set for the child come after it) and at the end.
    int release = Find("33 01 1");
    ASSERT_GE(release, 0);
    ASSERT_LT(release, child);
    int ctrlCBack = Find("25 23", release);
    for (int v : {0x00, 0x02, 0x04, 0x24, 0x34, 0x3D, 0x3E}) {
        int at = Find(VectorSet(v), release);
        EXPECT_LT(at, ctrlCBack) << std::hex << v;
    }
    // At the end it is left to DOS, which sets it from the program segment
    // prefix: still the program's at the last calls, the end's own included.
    EXPECT_EQ(Find("25 23", child), -1);
    EXPECT_EQ(sim::pc.vectors[0x23], sim::pc.pspCtrlC);
}

TEST_F(StartUpTest, CtrlCGivesBackEveryVectorAndTheDisplayAndEndsWith255) {
    // The program's state while it runs: its handlers in place, the screen in use.
    FindFloatUnitAtStart();
    SetUpFloatSupport();
    InstallFaultHandlers();
    PrintSingleLine(SingleOf(3));
    ASSERT_TRUE(sim::pc.display.CursorHidden());
    ASSERT_NE(ChangedVectors(), "");
    EXPECT_TRUE(sim::pc.IsHandler(sim::pc.vectors[0x23], machine::Handler::CtrlC));
    EXPECT_EQ(Ends([] { entry::BreakTaken(255); }), 255);
    EXPECT_EQ(ChangedVectors(), "");
    EXPECT_FALSE(sim::pc.display.CursorHidden());
    EXPECT_EQ(sim::pc.vectorSetsWithInterruptsOn, 0);
    EXPECT_EQ(sim::pc.log.back(), "4C 255");
    EXPECT_EQ(sim::Output(), "") << "nothing is reported";
}

TEST_F(StartUpTest, CtrlCDuringTheFloatingPointSetUpGivesBackWhatIsTaken) {
    sim::SetEnvironment({"NO87=abc"});
    FindFloatUnitAtStart();
    SetUpFloatSupport();
    EXPECT_TRUE(sim::pc.IsHandler(sim::pc.vectors[0x23], machine::Handler::CtrlC));
    EXPECT_TRUE(sim::pc.IsHandler(sim::pc.vectors[0x00], machine::Handler::DivideError));
    EXPECT_EQ(Ends([] { entry::BreakTaken(255); }), 255);
    EXPECT_EQ(ChangedVectors(), "");
}

// A Ctrl-C that DOS notices at each DOS call above 0Ch of a whole run, in
// turn (the DOS suite's BREAKAT does the same on DOSBox): every vector,
// 0000:0512 and the Ctrl-Break setting as before, the code 255, except at
// load-and-execute itself, where the child inherits the user's handler.
TEST_F(StartUpTest, ACtrlCAtAnyDosCallLeavesTheMachineAsItWas) {
    auto run = [](int at) {
        Fresh();
        sim::pc.breakCheck = 1;
        sim::pc.lowMemory512 = MakeFar(0x1234, 0x5678);
        sim::SetEnvironment({"NO87=abc"});
        sim::pc.ctrlCAtCall = at;
        return sim::RunProgram();
    };
    EXPECT_EQ(run(0), 0);
    const int calls = sim::pc.dosCalls;
    ASSERT_GT(calls, 40);
    int user = 0;
    for (int n = 1; n <= calls; ++n) {
        SCOPED_TRACE(::testing::Message() << "Ctrl-C at call " << n << " of " << calls);
        int code = run(n);
        ASSERT_NE(sim::pc.ctrlCTakenBy, 0);
        if (sim::pc.ctrlCTakenBy == 1) {
            EXPECT_EQ(code, 255);
        } else {
            ++user;
            EXPECT_EQ(code, 0);
            EXPECT_EQ(sim::pc.ctrlCFunction, "LoadAndExecute") << "the user's handler only at load-and-execute";
        }
        EXPECT_EQ(ChangedVectors(), "");
        EXPECT_EQ(sim::pc.breakCheck, 1);
        EXPECT_EQ(sim::pc.lowMemory512, MakeFar(0x1234, 0x5678));
        EXPECT_EQ(sim::pc.vectorSetsWithInterruptsOn, 0);
    }
    EXPECT_EQ(user, 1);
}

TEST_F(StartUpTest, CtrlCWithNothingTakenChangesNothing) {
    EXPECT_EQ(Ends([] { entry::BreakTaken(255); }), 255);
    EXPECT_EQ(sim::pc.log, Log{"4C 255"});
}

}  // namespace

namespace {

// A run whose command cannot be started (error 5) on the console, so that
// the key prompt is shown; `atPrompt` runs while the key is read.
class EndingTest : public SimTest {
protected:
    int RunFailing(std::function<void()> atPrompt) {
        sim::Reset();
        sim::FillVectors();
        std::copy(std::begin(sim::pc.vectors), std::end(sim::pc.vectors), before);
        sim::pc.breakCheck = 1;
        sim::pc.display.cursorShape = 0x0B0C;
        sim::pc.child = [](sim::Child&) -> std::uint16_t { return 2; };
        sim::pc.onKeyRead = std::move(atPrompt);
        return sim::RunProgram();
    }
    bool VectorsAsBefore() const { return std::equal(std::begin(before), std::end(before), sim::pc.vectors); }
    FarPointer before[256];
};

TEST_F(EndingTest, CtrlCAtTheKeyPromptStillGivesBackTheDisplayAndCtrlBreak) {
    EXPECT_EQ(RunFailing([] { entry::BreakTaken(255); }), 255);
    EXPECT_EQ(sim::pc.keyReads, 1);
    EXPECT_EQ(sim::pc.display.cursorShape, 0x0B0C) << "the start-up cursor shape is back";
    EXPECT_EQ(sim::pc.breakCheck, 1);
    EXPECT_TRUE(VectorsAsBefore());
}

TEST_F(EndingTest, AFailureAtTheKeyPromptEndsWithoutASecondReport) {
    EXPECT_EQ(RunFailing([] { entry::CriticalErrorTaken(2, false, 0); }), 5);
    EXPECT_EQ(sim::pc.keyReads, 1) << "no second prompt";
    std::string out = sim::Output();
    EXPECT_EQ(out.find("Disk not ready"), std::string::npos) << "no second report";
    EXPECT_EQ(sim::pc.display.cursorShape, 0x0B0C);
    EXPECT_EQ(sim::pc.breakCheck, 1);
    EXPECT_TRUE(VectorsAsBefore());
}

TEST_F(EndingTest, AMemoryFailureAfterTheCommandGivesTheCursorAndCtrlBreakBack) {
    sim::Reset();
    sim::FillVectors();
    std::copy(std::begin(sim::pc.vectors), std::end(sim::pc.vectors), before);
    sim::pc.breakCheck = 1;
    sim::pc.display.cursorShape = 0x0607;
    sim::pc.arenaFailure = dos::ErrorArenaTrashed;
    sim::pc.arenaFailureAfter = 3;  // the block cannot grow back after the command
    EXPECT_EQ(sim::RunProgram(), 255);
    EXPECT_NE(sim::Output().find("DOS memory-arena error"), std::string::npos);
    EXPECT_EQ(sim::pc.keyReads, 0) << "no key prompt after a memory-service failure";
    EXPECT_FALSE(sim::pc.display.CursorHidden()) << "the cursor is not left hidden at the DOS prompt";
    EXPECT_EQ(sim::pc.breakCheck, 1);
    EXPECT_TRUE(VectorsAsBefore());
}

}  // namespace

namespace {

class StartUpMemoryTest : public SimTest {};

// Each request of the growth to the largest block, refused on its own.
TEST_F(StartUpMemoryTest, EachRequestOfTheGrowthMapsItsRefusal) {
    struct Case {
        std::vector<std::uint16_t> answers;  // for the cut-back, FFFFh, the largest size
        const char* message;
    } cases[] = {
        {{0, 7}, "DOS memory-arena error"},
        {{0, 9}, "Far heap corrupt"},
        {{0, 0, 8}, "DOS memory-arena error"},
        {{0, 0, 7}, "DOS memory-arena error"},
        {{0, 0, 9}, "Far heap corrupt"},
        {{0, 0, 1}, "Far heap corrupt"},
    };
    for (const Case& c : cases) {
        sim::Reset();
        sim::FillVectors();
        sim::pc.resizeAnswers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(sim::RunProgram(), 255) << c.message;
        EXPECT_EQ(sim::Output(), std::string("\r\n") + c.message + "\r\n");
        EXPECT_EQ(sim::pc.keyReads, 0);
    }
}

TEST_F(StartUpMemoryTest, NoRoomForTextsIsTheStartUpFailureOutOfMemory) {
    for (int end : {-2, -16}) {
        sim::Reset();
        sim::FillVectors();
        FarPointer before[256];
        std::copy(std::begin(sim::pc.vectors), std::end(sim::pc.vectors), before);
        sim::pc.dataRoomEnd = end;
        EXPECT_EQ(sim::RunProgram(), 255);
        EXPECT_EQ(sim::Output(), "\r\nOut of memory\r\n") << "no location, no prompt";
        EXPECT_EQ(std::count(sim::pc.log.begin(), sim::pc.log.end(), "4A FFFF"), 0) << "the block is not grown";
        EXPECT_TRUE(std::equal(std::begin(before), std::end(before), sim::pc.vectors)) << "the vectors taken are given back";
    }
    // An end exactly at the top of the stack leaves an empty text space, which is no failure.
    sim::Reset();
    sim::pc.dataRoomEnd = 0;
    sim::RunProgram();
    EXPECT_EQ(sim::Output().find("Out of memory"), std::string::npos);
}

}  // namespace
