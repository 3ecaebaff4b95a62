// Command execution: the command tail, the COMSPEC lookup, the machine given
// back to the user for the child and taken back afterwards, the memory
// outcomes and the mapping of a failed start.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/testing.h"
#include "runtime/command.h"
#include "runtime/messages.h"
#include "runtime/number/numbers.h"
#include "selector/selector.h"
#include "sim_fixture.h"

namespace {

// Thrown by the child of the selector's own command to leave the selector.
struct LeaveSelector {};

// Each of the 256 vectors gets a value of its own in segment F000h, so a vector restored from the
// wrong slot shows up in a comparison. Vector 24h, for example, is expected to hold F000:0090,
// since 24h times 4 is 90h.
constexpr FarPointer Original(int vector) { return MakeFar(0xF000, static_cast<std::uint16_t>(vector * 4)); }

// The tests drive the code in three ways: sim::RunProgram for a whole run from start to exit,
// StartProgram followed by RunCommandLine for commands given by the test, or BuildCommandTail,
// FindInterpreter and ExecuteChild called directly. In each case the hook in sim::pc.child plays
// the interpreter, and its return value is DOS's answer to load-and-execute. The machine sim::pc
// is shared state, so a test that loops over cases resets it, refills the vectors and sets the
// environment again for each case.
class CommandTest : public SimTest {
protected:
    // The base set-up has to come first, as the environment is part of the machine it prepares.
    // PATH stands before COMSPEC so that the lookup must step over an entry even in the ordinary
    // tests.
    void SetUp() override {
        SimTest::SetUp();
        sim::SetEnvironment({"PATH=C:\\DOS", "COMSPEC=C:\\COMMAND.COM"});
    }

    // Start-up for real, up to the selector's own command, whose child leaves
    // the selector: the machine is taken back as after any command and the
    // test goes on with commands of its own, as the program would.
    void StartProgram() {
        // The hook the test may already have installed is put aside, because start-up runs a
        // command of its own and would otherwise use it up. It is put back once the machine has
        // been taken back.
        auto child = sim::pc.child;
        // The exception unwinds out of StartUp from the middle of load-and-execute. At that point
        // the release is complete and the reclaim has not begun.
        sim::pc.child = [](sim::Child&) -> std::uint16_t { throw LeaveSelector{}; };
        try {
            entry::StartUp();
        } catch (const LeaveSelector&) {
        } catch (const sim::Terminated& t) {
            // FAIL returns from this helper only, so the calling test goes on; the rest of the
            // helper, with the reclaim and the new mark, is skipped.
            FAIL() << "the program ended during start-up with " << t.code;
        }
        // The exception jumped over the reclaim that normally follows a command, so it is made
        // here. Without it the test would go on with the user's vectors, the shrunken memory block
        // and the user's cursor.
        ReclaimAfterChild();
        sim::pc.child = child;
        // Taken last, so that neither start-up nor the reclaim above counts as something the
        // test's own commands did.
        mark = sim::pc.log.size();
    }

    // What the machine logged since StartProgram.
    std::vector<std::string> LogSinceStart() const {
        // The log must not have been cleared or shortened since StartProgram, or the start
        // iterator would lie beyond its end. Before StartProgram the mark is 0 and the whole log
        // is returned.
        return std::vector<std::string>(sim::pc.log.begin() + static_cast<std::ptrdiff_t>(mark), sim::pc.log.end());
    }
    // Gives the index of the first equal entry at or after `from`, or log.size() when there is
    // none, which is why callers compare the result with the size. A `from` beyond the end is
    // clamped, so a search that starts at the result of a failed one fails in the same way instead
    // of reading past the log.
    static std::size_t IndexOf(const std::vector<std::string>& log, const std::string& entry, std::size_t from = 0) {
        auto it = std::find(log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size())), log.end(), entry);
        return static_cast<std::size_t>(it - log.begin());
    }

    // The command tail for `command`, count byte to carriage return.
    static std::vector<std::uint8_t> TailFor(const std::string& command) {
        // An empty command has no switch at all: a count of 0 and the carriage return.
        if (command.empty()) return {0, 13};
        // The count covers the switch, the blank and the command, but neither itself nor the
        // carriage return. The 22 characters of "copy sun.bat today.bat" give a count of 25 and a
        // tail of 27 bytes; in general the tail is 5 bytes longer than the command.
        std::vector<std::uint8_t> tail{static_cast<std::uint8_t>(3 + command.size()), '/', 'C', ' '};
        tail.insert(tail.end(), command.begin(), command.end());
        tail.push_back(13);
        return tail;
    }
    // The two pointers select the vector's range constructor, so this copies the first n bytes of
    // the shared buffer. n may be at most the buffer's size, the 129 bytes of the longest tail.
    static std::vector<std::uint8_t> TailBuffer(std::size_t n) { return {CommandTail, CommandTail + n}; }

    // A parsed file control block's drive and name: byte 0 and the 11 name bytes.
    static std::string Fcb(const std::uint8_t* fcb) { return std::string(reinterpret_cast<const char*>(fcb), 12); }
    // The text must be exactly 11 characters, 8 of name and 3 of extension, each padded with
    // blanks. The drive goes in front as a raw byte, and drive 0 makes that a zero byte, so the
    // strings are built and compared by length and not as C strings.
    static std::string Name(const char* elevenBytes, std::uint8_t drive = 0) {
        return std::string(1, static_cast<char>(drive)) + elevenBytes;
    }

    // Gives a command of exactly n characters. Up to 22 it is the sample command cut short; beyond
    // that, letters chosen by position follow, starting with 'w' at index 22, so a copy that slips
    // by one place or ends early does not compare equal.
    static std::string Command(std::size_t n) {
        std::string s = "copy sun.bat today.bat";
        while (s.size() < n) s += static_cast<char>('a' + s.size() % 26);
        return s.substr(0, n);
    }

    // Used with an expected count of 1, which catches a message that is missing as well as one
    // reported twice. The search resumes one character after each hit, so overlapping occurrences
    // count too.
    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    // Index in sim::pc.log of the first entry after StartProgram; 0 until that has run.
    std::size_t mark = 0;
};

// The lengths cover the empty special case, the shortest command, the real one, and the last two
// that fit. The text is a plain one over the string's own bytes, not a temporary.
TEST_F(CommandTest, TheTailHoldsSlashCABlankTheCommandAndACarriageReturn) {
    for (std::size_t n : {0u, 1u, 22u, 123u, 124u}) {
        const std::string command = Command(n);
        // The fill differs from what a cleared buffer would hold, so a byte that BuildCommandTail
        // fails to write cannot pass by chance, nor can one left by the previous length.
        std::memset(CommandTail, 0xEE, sizeof CommandTail);
        Text text{static_cast<std::uint16_t>(n), reinterpret_cast<const std::uint8_t*>(command.data())};
        BuildCommandTail(&text);
        const std::vector<std::uint8_t> expected = TailFor(command);
        EXPECT_EQ(TailBuffer(expected.size()), expected) << n << " characters";
    }
    // 124 characters fill the buffer exactly.
    EXPECT_EQ(CommandTail[0], 127);
    // The buffer still holds the last length of the loop. One count byte, three for the switch and
    // blank and 124 characters take indexes 0 to 127, which leaves index 128 for the carriage
    // return.
    EXPECT_EQ(CommandTail[128], 13);
}

// The leading and trailing blanks, the tab and the mixed case must all reach the tail: nothing is
// trimmed, folded or treated as a separator at this stage.
TEST_F(CommandTest, TheCommandIsCopiedUnchangedAndATemporaryIsConsumed) {
    const std::string command = "  Copy Sun.BAT\ttoday.bat  ";
    Text* text = Temp(command);
    BuildCommandTail(text);
    EXPECT_EQ(TailBuffer(command.size() + 5), TailFor(command));
    // The bytes are in the buffer by now, so the temporary is given up here; one still counted as
    // live would hold its place in the text space while the child runs.
    EXPECT_FALSE(IsTemporary(text));
    EXPECT_EQ(LiveTemporaries(), 0);
}

// 125 is the first length refused, as its tail would take 130 bytes in a buffer of 129. 1000 would
// need a count of 1003, which does not fit the count byte, so the length has to be checked before
// it is narrowed.
TEST_F(CommandTest, ACommandOverOneHundredTwentyFourCharactersChangesNothingAndRaisesError5) {
    for (std::size_t n : {125u, 127u, 200u, 1000u}) {
        SCOPED_TRACE(::testing::Message() << n << " characters");
        // The error ends the program, so each length needs a new machine and a new start-up.
        sim::Reset();
        sim::FillVectors();
        sim::SetEnvironment({"COMSPEC=C:\\COMMAND.COM"});
        StartProgram();
        // Read after start-up has settled the block, to compare with the last resize once the call
        // has failed.
        const std::uint16_t block = sim::pc.blockParagraphs;
        EXPECT_EQ(Ends([&] { RunCommandLine(Temp(Command(n))); }), 5);
        EXPECT_EQ(Count(sim::Output(), "Illegal function call"), 1);
        EXPECT_TRUE(sim::pc.children.empty()) << "no interpreter is started";
        // The first thing the machine sees after the call is the key prompt
        // of the report: no memory resized, no vector set, no Ctrl-Break change.
        std::vector<std::string> log = LogSinceStart();
        // Stops the test here when nothing was logged, as the next line reads the first entry.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0], "0C 07");
        EXPECT_EQ(sim::pc.resizeRequests.back(), block) << "the last resize is still start-up's";
    }
}

TEST_F(CommandTest, TheDaysCommandReachesTheInterpreterWithItsFileControlBlocks) {
    sim::SetDate(1995, 3, 15);
    sim::RedirectOutput(true);
    dos::ExecParameterBlock seen{};
    FarPointer tail = 0, first = 0, second = 0;
    sim::pc.child = [&](sim::Child&) -> std::uint16_t {
        seen = ExecParameters;
        tail = dos::FarAddressOf(CommandTail);
        first = dos::FarAddressOf(FirstFcb);
        second = dos::FarAddressOf(SecondFcb);
        return 0;
    };
    EXPECT_EQ(sim::RunProgram(), 0);
    EXPECT_EQ(sim::Output(), " 3 \r\n");
    ASSERT_EQ(sim::pc.children.size(), 1u);
    const sim::Child& child = sim::pc.children[0];
    EXPECT_EQ(child.path, "C:\\COMMAND.COM");
    EXPECT_EQ(child.tail, TailFor("copy wed.bat today.bat"));
    EXPECT_EQ(child.tail[0], 25);
    EXPECT_EQ(Fcb(child.firstFcb), Name("WED     BAT"));
    EXPECT_EQ(Fcb(child.secondFcb), Name("TODAY   BAT"));
    EXPECT_EQ(seen.environment, 0) << "the child gets a copy of the program's environment";
    EXPECT_EQ(seen.commandTail, tail);
    EXPECT_EQ(seen.firstFcb, first);
    EXPECT_EQ(seen.secondFcb, second);
    // Laid out as DOS reads it, packed: the environment word at 0, the far
    // pointers at 2, 6 and 10 (each in the machine's own byte order).
    std::uint8_t bytes[14];
    std::memcpy(bytes, &seen, sizeof bytes);
    auto word = [&](int at) {
        std::uint16_t w;
        std::memcpy(&w, bytes + at, 2);
        return w;
    };
    auto far = [&](int at) {
        FarPointer p;
        std::memcpy(&p, bytes + at, 4);
        return p;
    };
    EXPECT_EQ(word(0), 0);
    EXPECT_EQ(far(2), tail);
    EXPECT_EQ(far(6), first);
    EXPECT_EQ(far(10), second);
}

// The control blocks hold the second and third words of the command. Names are folded to upper
// case and cut to 8 and 3 characters, so verylongname.batch becomes VERYLONG and BAT. In "copy
// ;sun.bat today.bat" the second parse stops at the semicolon without moving on, and the third
// stops there too, so both names stay blank.
TEST_F(CommandTest, TheThreeParseCallsFillTheTwoControlBlocks) {
    struct Case {
        const char* command;
        const char* first;
        const char* second;
        std::uint8_t firstDrive = 0;   // byte 0: 0 the default drive, 1 A:, 2 B: ...
        std::uint8_t secondDrive = 0;
    } cases[] = {
        {"copy sun.bat today.bat", "SUN     BAT", "TODAY   BAT"},
        {"COPY Sun.Bat TODAY.bat", "SUN     BAT", "TODAY   BAT"},
        {"copy sun.bat", "SUN     BAT", "           "},
        {"copy", "           ", "           "},
        {"", "           ", "           "},
        {"copy verylongname.batch x", "VERYLONGBAT", "X          "},
        // Only the first call skips leading separators.
        {";copy sun.bat today.bat", "SUN     BAT", "TODAY   BAT"},
        {"copy ;sun.bat today.bat", "           ", "           "},
        // A drive letter, in either case, goes to byte 0 and not into the name.
        {"copy a:sun.bat c:today.bat", "SUN     BAT", "TODAY   BAT", 1, 3},
        {"copy Z:sun.bat today.bat", "SUN     BAT", "TODAY   BAT", 26},
        {"copy sun.bat d:", "SUN     BAT", "           ", 0, 4},
    };
    // The cases share the two global control blocks, so their order adds a check: after a row with
    // two names, a row with one or none must find the old name replaced by blanks.
    for (const Case& c : cases) {
        Text text{static_cast<std::uint16_t>(std::strlen(c.command)), reinterpret_cast<const std::uint8_t*>(c.command)};
        BuildCommandTail(&text);
        EXPECT_EQ(ExecuteChild(FindInterpreter()), 0);
        EXPECT_EQ(Fcb(FirstFcb), Name(c.first, c.firstDrive)) << c.command;
        EXPECT_EQ(Fcb(SecondFcb), Name(c.second, c.secondDrive)) << c.command;
        // The same contents are checked twice, in the program's own buffers and as the child
        // received them through the far pointers of the parameter block.
        EXPECT_EQ(Fcb(sim::pc.children.back().firstFcb), Name(c.first, c.firstDrive)) << c.command;
        EXPECT_EQ(Fcb(sim::pc.children.back().secondFcb), Name(c.second, c.secondDrive)) << c.command;
    }
}

TEST_F(CommandTest, ExecuteChildMakesOneRequestAndGivesDosAnswerWhole) {
    // One load-and-execute per call, for the interpreter named, and DOS's
    // answer in all its 16 bits: a code cut to its low byte would make 100h
    // a success and 108h "Out of memory".
    sim::SetEnvironment({"COMSPEC=C:\\CMD.COM"});
    for (std::uint16_t code : std::initializer_list<std::uint16_t>{0, 2, 8, 11, 0x0100, 0x0108, 0xFFFF}) {
        SCOPED_TRACE(::testing::Message() << "DOS answer " << code);
        sim::pc.children.clear();
        sim::pc.log.clear();
        sim::pc.child = [code](sim::Child&) -> std::uint16_t { return code; };
        BuildCommandTail(&EmptyText);
        EXPECT_EQ(ExecuteChild(FindInterpreter()), code);
        EXPECT_EQ(std::count(sim::pc.log.begin(), sim::pc.log.end(), "4B"), 1);
        ASSERT_EQ(sim::pc.children.size(), 1u);
        EXPECT_EQ(sim::pc.children[0].path, "C:\\CMD.COM");
    }
}

// A match needs the seven capitals at the start of an entry with the equals sign directly after
// them; the first match wins. The value is everything after that sign, blanks and further equals
// signs included, and it is not checked for existence. An empty value is still a match and gives
// an empty path; the default \COMMAND.COM is for no match at all.
TEST_F(CommandTest, ComspecIsTheFirstEntryThatStartsWithTheExactName) {
    struct Case {
        std::vector<std::string> environment;
        const char* path;
    } cases[] = {
        {{"PATH=C:\\DOS", "COMSPEC=C:\\COMMAND.COM"}, "C:\\COMMAND.COM"},
        {{"COMSPEC=D:\\4DOS.COM", "PROMPT=$p$g"}, "D:\\4DOS.COM"},
        {{}, "\\COMMAND.COM"},
        {{"PATH=C:\\DOS", "PROMPT=$p$g"}, "\\COMMAND.COM"},
        {{"comspec=C:\\LOWER.COM"}, "\\COMMAND.COM"},
        {{"Comspec=C:\\MIXED.COM", "COMSPEC=C:\\UPPER.COM"}, "C:\\UPPER.COM"},
        {{"XCOMSPEC=C:\\X.COM"}, "\\COMMAND.COM"},
        {{"XCOMSPEC=C:\\X.COM", "COMSPEC=C:\\Y.COM"}, "C:\\Y.COM"},
        {{"PATH=COMSPEC=C:\\INSIDE.COM"}, "\\COMMAND.COM"},
        {{"COMSPEC=C:\\FIRST.COM", "COMSPEC=C:\\SECOND.COM"}, "C:\\FIRST.COM"},
        {{"COMS", "COMSPEC=C:\\NEXT.COM"}, "C:\\NEXT.COM"},
        {{"COMSPEC", "COMSPEC=C:\\NEXT.COM"}, "C:\\NEXT.COM"},
        {{"COMSPEC =C:\\BLANK.COM", "COMSPEC=C:\\NEXT.COM"}, "C:\\NEXT.COM"},
        {{"COMSPEC="}, ""},
        {{"COMSPEC= C:\\COMMAND.COM "}, " C:\\COMMAND.COM "},
        {{"COMSPEC=C:\\NOT THERE\\NONE.COM"}, "C:\\NOT THERE\\NONE.COM"},
        {{"COMSPEC==X"}, "=X"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& e : c.environment) shown += "[" + e + "]";
        SCOPED_TRACE(shown);
        sim::SetEnvironment(c.environment);
        // Looked up before the tail is built, as the result is a far pointer into the environment
        // and does not depend on the tail.
        FarPointer path = FindInterpreter();
        BuildCommandTail(&EmptyText);
        ExecuteChild(path);
        EXPECT_EQ(sim::pc.children.back().path, c.path);
        // The default path is not part of the environment, so its address is not compared.
        if (std::string(c.path) != "\\COMMAND.COM") {
            // The value is used where it stands in the environment block.
            EXPECT_EQ(FarSegment(path), dos::EnvironmentSegment());
            // The offset serves directly as the index, since the block starts at offset 0 of its
            // segment; at() throws if the offset lies outside the block.
            const std::uint8_t* at = &sim::pc.environment.at(FarOffset(path));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(at)), c.path);
        }
    }
}

// An environment block larger than a segment: COMSPEC is found wherever it
// stands, and the far address handed to load-and-execute names its value.
TEST_F(CommandTest, ComspecIsFoundAfterAnyAmountOfEnvironment) {
    // 40 KB stays within one 64 KB segment, 70 KB crosses the first boundary and 300 KB crosses
    // four, so an offset that wraps at 16 bits fails in the last two.
    for (std::size_t before : {std::size_t{40} << 10, std::size_t{70} << 10, std::size_t{300} << 10}) {
        SCOPED_TRACE(before);
        std::vector<std::string> environment;
        // An entry is 4 characters of name and sign, 995 of padding and a terminating zero, 1000
        // bytes in all. 40 KB therefore takes 41 entries.
        for (std::size_t used = 0; used < before; used += 1000) environment.push_back("PAD=" + std::string(995, 'p'));
        environment.push_back("COMSPEC=C:\\FAR\\AWAY.COM");
        // A second match behind the first, which must not be reached.
        environment.push_back("COMSPEC=C:\\SECOND.COM");
        sim::SetEnvironment(environment);
        BuildCommandTail(&EmptyText);
        ExecuteChild(FindInterpreter());
        EXPECT_EQ(sim::pc.children.back().path, "C:\\FAR\\AWAY.COM");
    }
}

// The user's settings are given recognisable values before the program starts, and the child
// checks that it sees those and not the program's.
TEST_F(CommandTest, TheChildGetsTheMachineAsTheUserHadIt) {
    sim::pc.breakCheck = 1;
    sim::pc.lowMemory512 = MakeFar(0x5120, 0x0512);
    sim::pc.floatControl = 0x0272;
    // The checks run inside the hook, so a child that was never started would let them pass
    // unseen; the flag rules that out.
    bool inspected = false;
    sim::pc.child = [&](sim::Child&) -> std::uint16_t {
        inspected = true;
        // Every vector, the spares and 0000:0512 included: nothing of the
        // program's is left should DOS end it at the load-and-execute call.
        for (int n = 0; n < 256; ++n) EXPECT_EQ(sim::pc.vectors[n], Original(n)) << "vector " << std::hex << n;
        EXPECT_EQ(sim::pc.lowMemory512, MakeFar(0x5120, 0x0512));
        EXPECT_EQ(sim::pc.floatControl, 0x0272) << "the user's control word";
        EXPECT_FALSE(sim::pc.interruptsDisabled);
        EXPECT_FALSE(sim::pc.timerMasked);
        EXPECT_EQ(sim::pc.breakCheck, 1);
        // Memory: the block ends with the first paragraph after the live texts.
        EXPECT_EQ(TextSpaceFree(), 0);
        // The text space has been cut to its last live byte before the block is, so the block's
        // size follows from the text space's end, rounded to paragraphs.
        EXPECT_EQ(sim::pc.blockParagraphs, machine::ParagraphsUpTo(TextSpaceEnd()));
        EXPECT_LT(sim::pc.blockParagraphs, 0x0300) << "code, data, stack and a date text, of 9F00h";
        // The cursor visible where the program's output stopped.
        EXPECT_FALSE(sim::pc.display.CursorHidden());
        EXPECT_EQ(sim::pc.display.cursorShape, 0x0607);
        // The program has printed one line in row 0, so the cursor stands at the start of the
        // next.
        EXPECT_EQ(sim::pc.display.cursorRow, 1);
        EXPECT_EQ(sim::pc.display.cursorColumn, 0);
        return 0;
    };
    EXPECT_EQ(sim::RunProgram(), 0);
    EXPECT_TRUE(inspected);
    // Counts vectors changed while interrupts were enabled. It must stay 0, as an interrupt
    // arriving in the middle of a swap could find a handler that does not belong with the others.
    EXPECT_EQ(sim::pc.vectorSetsWithInterruptsOn, 0);
    EXPECT_EQ(sim::pc.display.Row(0).substr(0, 4), " 2  ");
}

// Two live texts with dead space between them: the release must move the upper one down before it
// cuts the block, and the reclaim must leave both intact.
TEST_F(CommandTest, TheLiveTextsArePackedAndTheRestOfTheBlockGoesToDos) {
    StartProgram();
    Text variable{};
    AssignText(&variable, Temp("a live text"));
    Consume(Temp(std::string(4000, 'x')));  // a hole below nothing: packing drops it
    Text* other = Temp(std::string(300, 'y'));
    Consume(other);
    Text kept{};
    AssignText(&kept, Temp("kept as well"));
    // The size the block would have if the texts stayed where they are; the packed block is
    // measured against it.
    const std::uint16_t holes = machine::ParagraphsUpTo(kept.chars + kept.length);
    std::uint16_t released = 0;
    sim::pc.child = [&](sim::Child&) -> std::uint16_t {
        EXPECT_EQ(Str(&variable), "a live text");
        EXPECT_EQ(Str(&kept), "kept as well");
        EXPECT_EQ(TextSpaceFree(), 0);
        EXPECT_EQ(TextSpaceEnd(), kept.chars + kept.length) << "the text space ends with its last live text";
        // The dropped 4000 characters alone are 250 paragraphs. The 300 consumed after them are a
        // further 18, which leaves room for the rounding and makes the strict comparison hold.
        EXPECT_LT(sim::pc.blockParagraphs, holes - 4000 / 16);
        EXPECT_EQ(sim::pc.blockParagraphs, machine::ParagraphsUpTo(TextSpaceEnd()));
        released = sim::pc.blockParagraphs;
        return 0;
    };
    // The child changes nothing about the memory DOS has, so the block must come back to exactly
    // this size.
    const std::uint16_t before = sim::pc.blockParagraphs;
    RunCommandLine(Temp("copy sun.bat today.bat"));
    EXPECT_NE(released, 0);
    EXPECT_EQ(sim::pc.blockParagraphs, before) << "the remembered count is taken back";
    // The text space has to grow again along with the block; otherwise its free room would stay at
    // 0 and the next text would not fit.
    EXPECT_EQ(TextSpaceEnd(), TextSpaceLimit());
    EXPECT_EQ(Str(&variable), "a live text");
    EXPECT_EQ(Str(&kept), "kept as well");
    EXPECT_EQ(sim::pc.children.back().tail, TailFor("copy sun.bat today.bat"))
        << "the tail was complete before texts moved";
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(CommandTest, TheTextsArePackedDownOntoCodeThatRunsOnlyBeforeTheChild) {
    // The first 4 KB of the room stand for KAV.COM's transient part: the
    // text space starts above it, and for the child the live texts (the
    // date read) move down onto it and the block ends right after them.
    sim::pc.transientBytes = 0x1000;
    // The lowest address of the room, where the first packed text is expected to land.
    const std::uint8_t* code = sim::pc.dataRoom.data();
    bool ran = false;
    sim::pc.child = [&](sim::Child&) -> std::uint16_t {
        ran = true;
        EXPECT_EQ(Variables.DateOfToday.length, 10);
        // The date text, 10 characters long, must lie wholly within the first 1000h bytes. That
        // shows it was moved, as the text space began above them.
        EXPECT_GE(Variables.DateOfToday.chars, code);
        EXPECT_LT(Variables.DateOfToday.chars + Variables.DateOfToday.length, code + 0x1000);
        EXPECT_EQ(TextSpaceEnd(), Variables.DateOfToday.chars + Variables.DateOfToday.length);
        EXPECT_EQ(sim::pc.blockParagraphs, machine::ParagraphsUpTo(TextSpaceEnd()));
        // 1000h bytes are 256 paragraphs, so the block ends inside the area that held the
        // transient code.
        EXPECT_LT(sim::pc.blockParagraphs, sim::pc.fixedParagraphs + 0x1000 / 16);
        throw LeaveSelector{};
    };
    // StartUp is called directly because StartProgram would put its own hook in place of the one
    // that makes these checks.
    try {
        entry::StartUp();
    } catch (const LeaveSelector&) {
    }
    EXPECT_TRUE(ran);
}

TEST_F(CommandTest, TheCoprocessorIsResetForTheChildWhenThereIsOne) {
    for (std::uint16_t equipment : std::initializer_list<std::uint16_t>{0x0022, 0x0020}) {
        sim::Reset();
        sim::FillVectors();
        sim::SetEnvironment({"COMSPEC=C:\\COMMAND.COM"});
        sim::pc.equipment = equipment;
        StartProgram();
        const int before = sim::pc.floatResets;
        int seen = -1;
        sim::pc.child = [&](sim::Child&) -> std::uint16_t {
            seen = sim::pc.floatResets;
            return 0;
        };
        RunCommandLine(Temp("copy sun.bat today.bat"));
        EXPECT_EQ(seen, equipment & bios::EquipmentCoprocessor ? before + 1 : before) << std::hex << equipment;
    }
}

TEST_F(CommandTest, KeyboardTimerAndClockTickVectorsAreSwappedForTheChild) {
    StartProgram();
    // Handlers hooked while the program runs.
    const FarPointer keyboard = MakeFar(0x2000, 0x0100), timer = MakeFar(0x2000, 0x0200),
                     tick = MakeFar(0x2000, 0x0300);
    // These addresses belong neither to the user nor to the program's own handlers, so restoring
    // them afterwards requires that the release saves what it finds in the vectors rather than
    // assuming fixed values.
    sim::pc.vectors[0x09] = keyboard;
    sim::pc.vectors[0x08] = timer;
    sim::pc.vectors[0x1C] = tick;
    sim::pc.child = [](sim::Child&) -> std::uint16_t {
        EXPECT_EQ(sim::pc.vectors[0x09], Original(0x09));
        EXPECT_EQ(sim::pc.vectors[0x08], Original(0x08));
        EXPECT_EQ(sim::pc.vectors[0x1C], Original(0x1C));
        return 0;
    };
    RunCommandLine(Temp("copy sun.bat today.bat"));
    EXPECT_EQ(sim::pc.vectors[0x09], keyboard);
    EXPECT_EQ(sim::pc.vectors[0x08], timer);
    EXPECT_EQ(sim::pc.vectors[0x1C], tick);
    EXPECT_EQ(sim::pc.vectorSetsWithInterruptsOn, 0);
}

// A keyboard, timer or clock-tick vector that the child changes is the
// child's, after the command and at the end: one that removed a resident
// program (the vector back at its earlier value, the memory freed) must not
// be pointed into the freed memory again, one that installed one must not
// be unhooked. What the child leaves alone is the program's as before.
TEST_F(CommandTest, AVectorTheChildChangesKeepsTheChildsValueAfterTheCommandAndAtTheEnd) {
    const FarPointer resident = MakeFar(0x1A00, 0x0110), installed = MakeFar(0x2B00, 0x0220);
    struct Case {
        const char* what;
        int vector;
        FarPointer atStart;  // the value before the program: a resident program's, or the BIOS's
        FarPointer childSets;
    } cases[] = {
        {"the child removes a resident clock-tick handler", 0x1C, resident, Original(0x1C)},
        {"the child installs a clock-tick handler", 0x1C, Original(0x1C), installed},
        {"the child removes a resident keyboard handler", 0x09, resident, Original(0x09)},
        {"the child installs a keyboard handler", 0x09, Original(0x09), installed},
        {"the child removes a resident timer handler", 0x08, resident, Original(0x08)},
        {"the child installs a timer handler", 0x08, Original(0x08), installed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        sim::pc.vectors[c.vector] = c.atStart;
        StartProgram();
        sim::pc.child = [&](sim::Child&) -> std::uint16_t {
            EXPECT_EQ(sim::pc.vectors[c.vector], c.atStart);
            sim::pc.vectors[c.vector] = c.childSets;
            return 0;
        };
        RunCommandLine(Temp("copy sun.bat today.bat"));
        EXPECT_EQ(sim::pc.vectors[c.vector], c.childSets) << "after the command";
        for (int other : {0x08, 0x09, 0x1C})
            if (other != c.vector) {
                EXPECT_EQ(sim::pc.vectors[other], Original(other)) << std::hex << other;
            }
        // A second command sees the child's value as the user's.
        sim::pc.child = [&](sim::Child&) -> std::uint16_t {
            EXPECT_EQ(sim::pc.vectors[c.vector], c.childSets) << "for the next child";
            return 0;
        };
        RunCommandLine(Temp("copy mon.bat today.bat"));
        EXPECT_EQ(Ends([] { EndProgram(); }), 0);
        EXPECT_EQ(sim::pc.vectors[c.vector], c.childSets) << "at the end";
        for (int other : {0x08, 0x09, 0x1C})
            if (other != c.vector) {
                EXPECT_EQ(sim::pc.vectors[other], Original(other)) << std::hex << other;
            }
        EXPECT_EQ(sim::pc.vectors[0xEF], Original(0xEF));
        EXPECT_EQ(sim::pc.vectors[0xF0], Original(0xF0));
        EXPECT_EQ(sim::pc.lowMemory512, 0u);
        EXPECT_EQ(sim::pc.vectorSetsWithInterruptsOn, 0);
    }
}

// A spare (EFh, F0h or 0000:0512) that the child sets is the child's from
// then on: the program does not take it again for the rest of the run.
TEST_F(CommandTest, ASpareTheChildSetsIsNotTakenAgainAfterTheCommand) {
    const FarPointer left = MakeFar(0x4444, 0x0044);
    struct Spare {
        const char* what;
        FarPointer* place;
    } spares[] = {{"EFh", &sim::pc.vectors[0xEF]}, {"F0h", &sim::pc.vectors[0xF0]}, {"0000:0512", &sim::pc.lowMemory512}};
    for (int changed = 0; changed < 3; ++changed) {
        SCOPED_TRACE(spares[changed].what);
        SetUp();
        StartProgram();
        const FarPointer kept[3] = {*spares[0].place, *spares[1].place, *spares[2].place};
        sim::pc.child = [&](sim::Child&) -> std::uint16_t {
            *spares[changed].place = left;
            return 0;
        };
        RunCommandLine(Temp("copy sun.bat today.bat"));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(*spares[i].place, i == changed ? left : kept[i]) << spares[i].what << " after the command";
        // The next child gets every spare as the user has it, and the one
        // set stays the user's after it too.
        FarPointer seen[3] = {};
        sim::pc.child = [&](sim::Child&) -> std::uint16_t {
            for (int i = 0; i < 3; ++i) seen[i] = *spares[i].place;
            return 0;
        };
        RunCommandLine(Temp("copy mon.bat today.bat"));
        const FarPointer users[3] = {Original(0xEF), Original(0xF0), 0};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(seen[i], i == changed ? left : users[i]) << spares[i].what << " for the next child";
            EXPECT_EQ(*spares[i].place, i == changed ? left : kept[i]) << spares[i].what << " after the next command";
        }
        EXPECT_EQ(Ends([] { EndProgram(); }), 0);
        EXPECT_EQ(*spares[changed].place, left) << "at the end";
        for (int v : {0x08, 0x09, 0x1C}) EXPECT_EQ(sim::pc.vectors[v], Original(v)) << std::hex << v;
    }
}

// The program treats what the child leaves in the vectors as the user's new state: it saves those
// values when it installs its handlers again and gives them back at its end, in place of the ones
// found at start-up.
TEST_F(CommandTest, AfterTheChildTheProgramsHandlersAreBackAndWhatTheChildLeftIsGivenBackAtTheEnd) {
    StartProgram();
    const FarPointer left = MakeFar(0x3000, 0x0040);
    sim::pc.child = [&](sim::Child&) -> std::uint16_t {
        // Adding the vector number to the offset keeps the four apart; vector 24h gets 3000:0064.
        for (int n : {0x00, 0x04, 0x24, 0x34}) sim::pc.vectors[n] = left + static_cast<FarPointer>(n);
        return 0;
    };
    RunCommandLine(Temp("copy sun.bat today.bat"));
    using machine::Handler;
    EXPECT_TRUE(sim::pc.IsHandler(sim::pc.vectors[0x00], Handler::DivideError));
    EXPECT_TRUE(sim::pc.IsHandler(sim::pc.vectors[0x04], Handler::Overflow));
    EXPECT_TRUE(sim::pc.IsHandler(sim::pc.vectors[0x24], Handler::CriticalError));
    EXPECT_TRUE(sim::pc.IsHandler(sim::pc.vectors[0x02], Handler::CoprocessorFault));
    for (int n = 0x34; n <= 0x3D; ++n)
        EXPECT_TRUE(sim::pc.IsHandler(sim::pc.vectors[n], Handler::FloatSupport)) << std::hex << n;
    // The floating-point range ends at 3Dh, so the next vector must be left as the user had it.
    EXPECT_EQ(sim::pc.vectors[0x3E], Original(0x3E));
    EXPECT_EQ(sim::pc.breakCheck, 0) << "checking is off again";
    EXPECT_EQ(Ends([] { EndProgram(); }), 0);
    // The handlers were in these vectors a moment ago; EndProgram has replaced them with the
    // child's values and not with F000h addresses.
    for (int n : {0x00, 0x04, 0x24, 0x34}) EXPECT_EQ(sim::pc.vectors[n], left + static_cast<FarPointer>(n)) << std::hex << n;
    EXPECT_EQ(sim::pc.vectorSetsWithInterruptsOn, 0);
}

// The log entries of a run, each named by the step of release or reclaim it belongs to.
std::vector<std::string> Steps(const std::vector<std::string>& log, std::size_t from, std::size_t to) {
    std::vector<std::string> steps;
    bool cursorSeen = false;
    for (std::size_t i = from; i < to; ++i) {
        const std::string& e = log[i];
        std::string step;
        if (e.rfind("4A ", 0) == 0) step = "memory";
        else if (e.rfind("33 01 ", 0) == 0) step = "break";
        else if (e.rfind("cursor", 0) == 0) step = "cursor", cursorSeen = true;
        else if (e == "25 08" || e == "25 09" || e == "25 1C" || e == "25 EF" || e == "25 F0") step = "keyboard vectors";
        else if (e.rfind("25 ", 0) == 0 || e.rfind("table ", 0) == 0) step = cursorSeen ? "handlers" : "vectors";
        else step = e;
        if (steps.empty() || steps.back() != step) steps.push_back(step);
    }
    return steps;
}

TEST_F(CommandTest, ReleaseAndReclaimRunInMirroredOrder) {
    sim::RunProgram();
    const std::vector<std::string>& log = sim::pc.log;
    // The load-and-execute call divides the log: the release lies before it and the reclaim after
    // it.
    const std::size_t exec = IndexOf(log, "4B");
    ASSERT_LT(exec, log.size());
    // The release: from the day line (its cursor hidden) to the load-and-execute.
    const std::size_t dayLine = IndexOf(log, "cursor hidden");
    // IndexOf reports a missing entry as the log's size, so this also fails when the cursor was
    // never hidden.
    ASSERT_LT(dayLine, exec);
    // The fault vectors, the keyboard vectors and their spares, then the
    // floating point's with the Ctrl-C handler last.
    EXPECT_EQ(Steps(log, dayLine + 1, exec),
              (std::vector<std::string>{"memory", "break", "vectors", "keyboard vectors", "vectors", "cursor"}));
    // Searched from the day line on, because start-up may have set the same vector earlier.
    const std::size_t ctrlC = IndexOf(log, "25 23", dayLine);
    for (std::size_t i = ctrlC + 1; i < exec; ++i)
        EXPECT_NE(log[i].substr(0, 3), "25 ") << "no vector set once the Ctrl-C handler is given back: " << log[i];
    // The reclaim: up to and including its memory request.
    const std::size_t grown = IndexOf(log, "4A 9F00", exec);
    ASSERT_LT(grown, log.size());
    EXPECT_LT(IndexOf(log, "25 00", exec), IndexOf(log, "25 34", exec)) << "the divide-error vector, then the floating point";
    EXPECT_EQ(log.at(exec + 1), "table 23") << "the Ctrl-C handler is taken back first, through the vector table";
    // Read backwards this is the release: cursor, vectors and memory each return in the opposite
    // order. The range includes the memory request itself, as the second index is exclusive.
    EXPECT_EQ(Steps(log, exec + 1, grown + 1),
              (std::vector<std::string>{"vectors", "keyboard vectors", "cursor", "handlers", "break", "memory"}));
    EXPECT_EQ(log[grown - 1], "33 01 0");
    // The entries strictly between hiding the cursor and switching off Ctrl-Break checking, which
    // is the last entry before the memory request.
    const std::vector<std::string> handlers(log.begin() + static_cast<std::ptrdiff_t>(IndexOf(log, "cursor hidden", exec)) + 1,
                                            log.begin() + static_cast<std::ptrdiff_t>(grown) - 1);
    for (const char* v : {"25 00", "25 04", "25 24"})
        EXPECT_NE(std::find(handlers.begin(), handlers.end(), v), handlers.end()) << v << " installed after the cursor";
}

// The program first asks for its old size. If DOS refuses, it takes the largest size DOS reports,
// even one that ends below the data segment; with FFFEh available it asks for FF00h and no more.
TEST_F(CommandTest, MemoryIsTakenBackAsDosAllows) {
    struct Case {
        const char* what;
        std::uint16_t available;       // before the program
        std::uint16_t availableAfter;  // what the child leaves DOS with
        std::vector<std::string> requests;  // the memory requests after the child
        std::uint16_t block;
    } cases[] = {
        {"all of it back", 0x9F00, 0x9F00, {"4A 9F00"}, 0x9F00},
        {"DOS has less: the largest size it reports", 0x9F00, 0x0C00, {"4A 9F00", "4A 0C00"}, 0x0C00},
        {"DOS has less than the data segment", 0x9F00, 0x0800, {"4A 9F00", "4A 0800"}, 0x0800},
        {"capped at the top of the 1 MB space", 0xFFFE, 0xFFFE, {"4A FF00"}, 0xFF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Reset();
        sim::FillVectors();
        sim::SetEnvironment({"COMSPEC=C:\\COMMAND.COM"});
        sim::pc.availableParagraphs = c.available;
        // A copy, so the hook holds a plain value and does not depend on the loop's case.
        const std::uint16_t afterChild = c.availableAfter;
        sim::pc.child = [afterChild](sim::Child&) -> std::uint16_t {
            // Set while the child runs: the program got its full block at start-up and meets the
            // new limit only when it asks for the block again.
            sim::pc.availableParagraphs = afterChild;
            return 0;
        };
        EXPECT_EQ(sim::RunProgram(), 0);
        const std::vector<std::string>& log = sim::pc.log;
        const std::size_t exec = IndexOf(log, "4B");
        std::vector<std::string> requests;
        // Starting at load-and-execute leaves out the resizes of start-up and of the release.
        for (std::size_t i = exec; i < log.size(); ++i)
            if (log[i].rfind("4A ", 0) == 0) requests.push_back(log[i]);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(sim::pc.blockParagraphs, c.block);
        // The text space grows back to the end of the data segment, or of
        // the block when that ends below it (0x1000 paragraphs hold the
        // sim's whole data segment).
        const std::uint16_t segment = machine::ParagraphsUpTo(TextSpaceLimit());
        ASSERT_EQ(segment, 0x1000);
        // With a block of 0C00h, 400h paragraphs are missing from the segment's 1000h, so the text
        // space ends 16384 bytes below its limit; with 0800h it ends 32768 bytes below.
        const std::uint8_t* end = c.block >= segment ? TextSpaceLimit() : TextSpaceLimit() - (segment - c.block) * 16;
        EXPECT_EQ(TextSpaceEnd(), end);
    }
}

// A resize can fail on either side of the child. Lack of memory is an ordinary error with code 7,
// an address and a key prompt; a damaged chain or other refusal ends with 255 and its message
// alone. Both ways out must still give the vectors back.
TEST_F(CommandTest, MemoryThatCannotBeTakenBackEndsTheProgram) {
    struct Case {
        const char* what;
        bool duringRelease;          // else after the child
        std::uint16_t dosError;
        int code;
        const char* message;
    } cases[] = {
        {"refused for lack of memory twice", false, 8, 7, "Out of memory"},
        {"chain damaged on the way back", false, 7, 255, "DOS memory-arena error"},
        {"any other refusal on the way back", false, 9, 255, "Far heap corrupt"},
        {"chain damaged on release", true, 7, 255, "DOS memory-arena error"},
        {"any other refusal on release", true, 9, 255, "Far heap corrupt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Reset();
        sim::FillVectors();
        sim::SetEnvironment({"COMSPEC=C:\\COMMAND.COM"});
        const std::uint16_t error = c.dosError;
        if (c.duringRelease) {
            sim::pc.arenaFailure = error;
            // The number of resizes that still succeed before the failure, so the third one, the
            // release's, is refused.
            sim::pc.arenaFailureAfter = 2;  // start-up's two resizes succeed
        }
        // The start itself fails too: a memory failure wins, the start's
        // result is not looked at.
        sim::pc.child = [&c, error](sim::Child&) -> std::uint16_t {
            if (!c.duringRelease) {
                sim::pc.arenaFailure = error;
                // With 0 the very next resize is refused, the first one of the reclaim.
                sim::pc.arenaFailureAfter = 0;
            }
            // On its own this answer would end in "Illegal function call" and code 5, so neither
            // may appear below.
            return 2;
        };
        EXPECT_EQ(sim::RunProgram(), c.code);
        const std::string out = sim::Output();
        EXPECT_EQ(Count(out, c.message), 1) << out;
        EXPECT_EQ(out.find("Illegal function call"), std::string::npos);
        // A failure during the release comes before load-and-execute, so no child may have been
        // started.
        EXPECT_EQ(sim::pc.children.size(), c.duringRelease ? 0u : 1u);
        const bool numbered = c.code != 255;
        EXPECT_EQ(out.find(" at address ") != std::string::npos, numbered) << "a location for a numbered error only";
        EXPECT_EQ(sim::pc.keyReads, numbered ? 1 : 0) << "the key prompt for a numbered error only";
        // One vector at least from each group the program takes: the faults, the critical error
        // and both ends of the floating-point range.
        for (int n : {0x00, 0x04, 0x24, 0x34, 0x3D, 0x02})
            EXPECT_EQ(sim::pc.vectors[n], Original(n)) << "vector " << std::hex << n << " given back";
        // The exit must be the last call, with nothing done to the machine after it.
        EXPECT_EQ(sim::pc.log.back(), "4C " + std::to_string(c.code));
    }
}

// An error report needs the program's own handlers, cursor and memory, so the reclaim must run in
// full before DOS's answer is acted on. Answer 8 becomes code 7, and the other answers in the
// table become 5.
TEST_F(CommandTest, AFailedStartRaisesItsErrorAfterTheMachineIsTakenBackInFull) {
    // The reclaim of a successful start, for comparison.
    sim::RunProgram();
    const std::size_t okExec = IndexOf(sim::pc.log, "4B");
    const std::size_t okGrown = IndexOf(sim::pc.log, "4A 9F00", okExec);
    // The slice runs from load-and-execute up to and including the memory request, hence the 1
    // added to the end.
    const std::vector<std::string> reclaim(sim::pc.log.begin() + static_cast<std::ptrdiff_t>(okExec),
                                           sim::pc.log.begin() + static_cast<std::ptrdiff_t>(okGrown) + 1);
    // Keeps the comparison from being met by a slice that is nearly empty.
    ASSERT_GT(reclaim.size(), 10u);

    struct Case {
        std::uint16_t dosError;
        int code;
        const char* message;
    } cases[] = {
        {8, 7, "Out of memory"},         {2, 5, "Illegal function call"}, {3, 5, "Illegal function call"},
        {5, 5, "Illegal function call"}, {11, 5, "Illegal function call"}, {1, 5, "Illegal function call"},
        // Codes whose low byte alone would read as success or as 8.
        {0x0100, 5, "Illegal function call"}, {0x0108, 5, "Illegal function call"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "DOS error " << c.dosError);
        sim::Reset();
        sim::FillVectors();
        sim::SetEnvironment({"COMSPEC=C:\\COMMAND.COM"});
        const std::uint16_t error = c.dosError;
        sim::pc.child = [error](sim::Child&) -> std::uint16_t { return error; };
        EXPECT_EQ(sim::RunProgram(), c.code);
        EXPECT_EQ(Count(sim::Output(), c.message), 1);
        const std::vector<std::string>& log = sim::pc.log;
        const std::size_t exec = IndexOf(log, "4B");
        // Checked first, as the slice of the failed run is cut to the same length.
        ASSERT_LE(exec + reclaim.size(), log.size());
        EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(exec),
                                           log.begin() + static_cast<std::ptrdiff_t>(exec + reclaim.size())),
                  reclaim);
        EXPECT_EQ(log[exec + reclaim.size()], "0C 07") << "then the report and its key prompt";
    }
}

// A copy that fails inside the interpreter is still a successful start, so its message passes
// through as output and the program ends normally, without an error or a prompt.
TEST_F(CommandTest, WhatTheCommandItselfDoesIsNotLookedAt) {
    sim::RedirectOutput(true);
    sim::pc.child = [](sim::Child&) -> std::uint16_t {
        const std::string message = "File not found - TUE.BAT\r\n";
        // The child writes straight to the redirected output, so the expected text also shows that
        // the program's own line was written before the child ran.
        sim::pc.output.insert(sim::pc.output.end(), message.begin(), message.end());
        return 0;
    };
    EXPECT_EQ(sim::RunProgram(), 0);
    EXPECT_EQ(sim::Output(), " 2 \r\nFile not found - TUE.BAT\r\n");
    EXPECT_EQ(sim::pc.keyReads, 0);
}

// The interpreter's own return code, fetched once the machine is taken back,
// is the program's at its end when it is not 0; nothing else changes: the
// same output, the same calls, no key prompt.
TEST_F(CommandTest, TheInterpretersNonZeroReturnCodeIsTheProgramsOwn) {
    struct Case {
        std::uint8_t code;
        int expected;
    } cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 3}, {127, 127}, {255, 255},
        {137, 137},  // a host's child ended by signal 9
    };
    std::vector<std::string> normalLog;
    std::string normalOutput;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.code));
        sim::Reset();
        sim::FillVectors();
        sim::SetEnvironment({"COMSPEC=C:\\COMMAND.COM"});
        sim::RedirectOutput(true);
        sim::pc.child = [&c](sim::Child& child) -> std::uint16_t {
            const std::string message = "File not found - TUE.BAT\r\n";
            sim::pc.output.insert(sim::pc.output.end(), message.begin(), message.end());
            child.returnCode = c.code;
            return 0;
        };
        EXPECT_EQ(sim::RunProgram(), c.expected);
        std::vector<std::string> log = sim::pc.log;
        ASSERT_EQ(log.back(), "4C " + std::to_string(c.expected));
        log.pop_back();
        EXPECT_EQ(std::count(log.begin(), log.end(), "4D"), 1);
        EXPECT_GT(std::find(log.begin(), log.end(), "4D"), std::find(log.begin(), log.end(), "4B"));
        if (normalLog.empty()) {
            normalLog = log;
            normalOutput = sim::Output();
        }
        EXPECT_EQ(log, normalLog);
        EXPECT_EQ(sim::Output(), normalOutput) << "the program writes nothing of its own";
        EXPECT_EQ(sim::pc.keyReads, 0);
    }
}

// A later command that succeeds does not hide an earlier failure; the last
// non-zero code is the one kept.
TEST_F(CommandTest, TheLastNonZeroCodeOfSeveralCommandsIsKept) {
    // All four commands belong to one program. The code kept goes from 3 to 3, then to 4, and
    // stays 4 after the last 0.
    StartProgram();
    for (int code : {3, 0, 4, 0}) {
        sim::pc.child = [code](sim::Child& child) -> std::uint16_t {
            child.returnCode = static_cast<std::uint8_t>(code);
            return 0;
        };
        RunCommandLine(Temp("copy sun.bat today.bat"));
    }
    EXPECT_EQ(Ends([] { EndProgram(); }), 4);
}

// A report or a fatal failure after the interpreter has ended keeps its own
// code, whatever the interpreter returned; so does a failed start.
TEST_F(CommandTest, AFailureAfterTheCommandTakesPrecedenceOverItsCode) {
    struct Case {
        const char* what;
        std::uint16_t start;       // load-and-execute's result
        std::uint16_t arenaError;  // the memory taken back fails with this
        int code;
    } cases[] = {
        {"out of memory on the way back", 0, 8, 7},
        {"chain damaged on the way back", 0, 7, 255},
        {"a failed start", 2, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Reset();
        sim::FillVectors();
        sim::SetEnvironment({"COMSPEC=C:\\COMMAND.COM"});
        sim::RedirectOutput(true);
        sim::pc.child = [&c](sim::Child& child) -> std::uint16_t {
            child.returnCode = 3;
            if (c.arenaError) {
                sim::pc.arenaFailure = c.arenaError;
                sim::pc.arenaFailureAfter = 0;
            }
            return c.start;
        };
        sim::pc.childEnd = {9};  // an earlier program's code is not this one's
        EXPECT_EQ(sim::RunProgram(), c.code);
        EXPECT_EQ(sim::pc.log.back(), "4C " + std::to_string(c.code));
    }
}

// Checking is off while the program runs, so the setting has to be read again after the child and
// kept for the end. A user who had it on and whose child turned it off gets it back off.
TEST_F(CommandTest, TheChildsCtrlBreakSettingIsWhatTheUserGetsBack) {
    struct Case {
        std::uint8_t user, child;
    } cases[] = {{1, 0}, {0, 1}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "user " << int(c.user) << ", child " << int(c.child));
        sim::Reset();
        sim::FillVectors();
        sim::SetEnvironment({"COMSPEC=C:\\COMMAND.COM"});
        sim::pc.breakCheck = c.user;
        // A copy of the row for the hook to capture by value.
        const Case k = c;
        sim::pc.child = [k](sim::Child&) -> std::uint16_t {
            EXPECT_EQ(sim::pc.breakCheck, k.user) << "the user's setting while the child runs";
            sim::pc.breakCheck = k.child;
            return 0;
        };
        EXPECT_EQ(sim::RunProgram(), 0);
        // The child's value and not the user's: in the rows where the two differ, restoring the
        // setting from start-up would fail here.
        EXPECT_EQ(sim::pc.breakCheck, c.child);
        const std::size_t exec = IndexOf(sim::pc.log, "4B");
        EXPECT_LT(IndexOf(sim::pc.log, "33 01 0", exec), IndexOf(sim::pc.log, "4C 0"))
            << "checking is switched off again after the child";
    }
}

TEST_F(CommandTest, OutputContinuesWhereTheChildLeftTheCursor) {
    StartProgram();
    EXPECT_EQ(sim::pc.display.Row(0).substr(0, 3), " 2 ");
    sim::pc.child = [](sim::Child&) -> std::uint16_t {
        // COMMAND.COM's line, and the cursor left below it.
        const std::string line = "        1 file(s) copied.";
        // The child writes past the program's own cursor bookkeeping, so the program can learn the
        // new position only by reading it from the machine.
        bios::WriteCells(5, 0, reinterpret_cast<const std::uint8_t*>(line.data()), static_cast<std::uint16_t>(line.size()), 7);
        bios::SetCursorPosition(0, 6, 0);
        return 0;
    };
    RunCommandLine(Temp("copy sun.bat today.bat"));
    EXPECT_TRUE(sim::pc.display.CursorHidden()) << "hidden again for the program";
    // The BIOS counts rows and columns from 0 and the program's cursor from 1, so row 6, column 0
    // becomes row 7, column 1.
    EXPECT_EQ(ScreenCursor().row, 7);
    EXPECT_EQ(ScreenCursor().column, 1);
    PrintSingleLine(SingleOf(5));
    EXPECT_EQ(sim::pc.display.Row(6).substr(0, 4), " 5  ");
    EXPECT_EQ(sim::pc.display.Row(1).substr(0, 4), "    ") << "not where it stood before the call";

    // Left on the bottom row: the text area scrolls and output goes on in row R-1.
    sim::pc.child = [](sim::Child&) -> std::uint16_t {
        bios::WriteCells(24, 0, reinterpret_cast<const std::uint8_t*>("C:\\>"), 4, 7);
        bios::SetCursorPosition(0, 24, 4);
        return 0;
    };
    // Read after the first print, so that only the scroll made while returning from the next
    // command is counted.
    const int scrolls = sim::pc.display.scrolls;
    RunCommandLine(Temp("copy mon.bat today.bat"));
    EXPECT_EQ(sim::pc.display.scrolls, scrolls + 1);
    PrintSingleLine(SingleOf(6));
    EXPECT_EQ(sim::pc.display.Row(22).substr(0, 3), " 6 ");
    EXPECT_EQ(sim::pc.display.Row(24).substr(0, 5), "C:\\> ") << "the bottom row is never written";
}

// The two runs differ only in the row where the child leaves the cursor. Row 10 adds nothing to
// the output; row 24 adds one line end.
TEST_F(CommandTest, RedirectedOutputGetsALineEndWhenTheChildLeftTheCursorOnTheBottomRow) {
    sim::RedirectOutput(true);
    StartProgram();
    // Drops what start-up wrote, so the comparison below holds only the two children's lines and
    // the added line end.
    sim::pc.output.clear();
    for (int row : {10, 24}) {
        sim::pc.child = [row](sim::Child&) -> std::uint16_t {
            const std::string line = "1 file(s) copied.\r\n";
            sim::pc.output.insert(sim::pc.output.end(), line.begin(), line.end());
            // Set directly, as the child's output goes to the file and would not move the cursor
            // itself.
            sim::pc.display.cursorRow = static_cast<std::uint8_t>(row);
            return 0;
        };
        RunCommandLine(Temp("copy sun.bat today.bat"));
    }
    EXPECT_EQ(sim::Output(), "1 file(s) copied.\r\n1 file(s) copied.\r\n\r\n");
}

// The answer found at start-up stays in force: the child redirects both input and output here, and
// the program must go on writing to the screen.
TEST_F(CommandTest, RedirectionIsNotAskedAgainAfterACommand) {
    StartProgram();
    sim::pc.child = [](sim::Child&) -> std::uint16_t {
        sim::RedirectOutput(true);
        sim::RedirectInput(true);
        return 0;
    };
    RunCommandLine(Temp("copy sun.bat today.bat"));
    EXPECT_EQ(RedirectFlags, 0);
    EXPECT_EQ(CurrentRoute(), OutputRoute::Screen);
}

// The value's leading blanks are dropped. The text comes once from start-up and once from the
// return after the command, so it stands both before the day and after the child's line.
TEST_F(CommandTest, TheNo87TextIsWrittenAgainAfterEachCommand) {
    sim::SetEnvironment({"NO87=  abc", "COMSPEC=C:\\COMMAND.COM"});
    sim::RedirectOutput(true);
    sim::pc.child = [](sim::Child&) -> std::uint16_t {
        const std::string line = "1 file(s) copied.\r\n";
        sim::pc.output.insert(sim::pc.output.end(), line.begin(), line.end());
        return 0;
    };
    EXPECT_EQ(sim::RunProgram(), 0);
    EXPECT_EQ(sim::Output(), "abc\r\n 2 \r\n1 file(s) copied.\r\nabc\r\n");
}

// Four kinds of text in turn, a temporary, the empty text, a constant and the longest command,
// each going through release and reclaim on state the previous one left behind.
TEST_F(CommandTest, EveryCallGoesThroughTheWholeSequenceAgain) {
    StartProgram();
    const std::uint16_t block = sim::pc.blockParagraphs;
    std::vector<std::uint16_t> blocksSeen;
    sim::pc.child = [&](sim::Child&) -> std::uint16_t {
        blocksSeen.push_back(sim::pc.blockParagraphs);
        EXPECT_EQ(sim::pc.vectors[0x00], Original(0x00));
        return 0;
    };
    const std::string longest = Command(124);
    RunCommandLine(Temp("copy sun.bat today.bat"));
    RunCommandLine(&EmptyText);
    // A constant is not consumed by the call, so it must still read the same afterwards, unlike
    // the temporaries.
    Text constant = ConstantText("copy sat.bat today.bat");
    RunCommandLine(&constant);
    RunCommandLine(Temp(longest));
    ASSERT_EQ(sim::pc.children.size(), 4u);
    EXPECT_EQ(sim::pc.children[0].tail, TailFor("copy sun.bat today.bat"));
    EXPECT_EQ(sim::pc.children[1].tail, TailFor("")) << "no /C for an empty command";
    EXPECT_EQ(Fcb(sim::pc.children[1].firstFcb), Name("           "));
    EXPECT_EQ(sim::pc.children[2].tail, TailFor("copy sat.bat today.bat"));
    EXPECT_EQ(Str(&constant), "copy sat.bat today.bat");
    EXPECT_EQ(sim::pc.children[3].tail, TailFor(longest));
    EXPECT_EQ(sim::pc.children[3].tail.size(), 129u);
    // Equal sizes show that no call leaves a live text behind, as each leftover would push the end
    // of the packed texts up.
    for (std::uint16_t seen : blocksSeen) EXPECT_EQ(seen, blocksSeen[0]);
    EXPECT_EQ(sim::pc.blockParagraphs, block);
    EXPECT_EQ(Ends([] { EndProgram(); }), 0);
    EXPECT_EQ(sim::pc.vectorSetsWithInterruptsOn, 0);
}

// The error report names the return address of the call, so the call needs a routine of its own
// that is not merged into the test. As a last instruction the call could become a jump, and the
// return address would then lie in the caller.
[[gnu::noinline]] void ProgramCallsRunCommandLine(Text* command) {
    RunCommandLine(command);
    asm volatile("" ::: "memory");  // the call is not the function's last instruction
}

TEST_F(CommandTest, AFailureIsLocatedAtTheProgramsCall) {
    StartProgram();
    sim::pc.child = [](sim::Child&) -> std::uint16_t { return 2; };
    EXPECT_EQ(Ends([] { ProgramCallsRunCommandLine(Temp("copy sun.bat today.bat")); }), 5);
    const FarPointer site = ProgramCallSite();
    // Turns the routine's host address into the far address form of the report, so that the two
    // can be compared.
    const FarPointer caller = machine::LocateCode(reinterpret_cast<const void*>(&ProgramCallsRunCommandLine));
    EXPECT_GT(site, caller);
    // The routine is a few instructions long, so a return point within 256 bytes of its start is
    // taken as lying inside it.
    EXPECT_LT(site, caller + 0x100) << "the return point lies in the program's calling routine";
    char location[16];
    std::snprintf(location, sizeof location, "%04X:%04X", FarSegment(site), FarOffset(site));
    EXPECT_NE(sim::Output().find(std::string("Illegal function call in module !KAV     at address ") + location),
              std::string::npos)
        << sim::Output();
}

TEST_F(CommandTest, AFailureOnceTheReportHasBegunEndsAtOnceWithTheFirstReportsCode) {
    StartProgram();
    sim::pc.child = [](sim::Child&) -> std::uint16_t { return 8; };
    EXPECT_EQ(Ends([] { RunCommandLine(Temp("copy sun.bat today.bat")); }), 7);
    // A copy for comparison, since any further write would be added to the same output.
    const std::string report = sim::Output();
    // A critical error while the report is written (not ready on a device)
    // does not start the report again.
    EXPECT_EQ(Ends([] { entry::CriticalErrorTaken(2, true, 0x0000); }), 7);
    EXPECT_EQ(sim::Output(), report) << "nothing more is written";
    EXPECT_EQ(Count(report, "Out of memory"), 1);
    EXPECT_EQ(sim::pc.keyReads, 1) << "one key prompt";
    EXPECT_EQ(sim::pc.log.back(), "4C 7");
}

// KAV.COM gives its transient part back for the child: from then on only
// the messages of what can still fail are there. What can fail then: the
// start and the return (5, 7, the text space and DOS's memory), a fault
// (5, 6, 11), a critical error on output (24, 25, 27, 57, 68, 70, 71, 72),
// and the report's own pieces.
TEST_F(CommandTest, AfterTheHandOverTheMessagesOfWhatCanStillFailAreThere) {
    StartProgram();
    const std::pair<MessageCode, std::string> kept[] = {
        {0x1005, "Illegal function call"}, {0x1006, "Overflow"},
        {0x1007, "Out of memory"},         {0x100B, "Division by zero"},
        {0x1018, "Device timeout"},        {0x1019, "Device fault"},
        {0x101B, "Out of paper"},          {0x1039, "Device I/O error"},
        {0x1044, "Device unavailable"},    {0x1046, "Permission denied"},
        {0x1047, "Disk not ready"},        {0x1048, "Disk-media error"},
        {0x9000, "String space corrupt"},  {0x9803, "DOS memory-arena error"},
        {0x9804, "Far heap corrupt"},      {0x8007, "Hit any key to return to system"},
        {0x8008, " in "},                  {0x800B, "module "},
        {0x800C, " at address "},          {0x10FF, "Unprintable error"},
    };
    for (const auto& [code, text] : kept) {
        Text t = MessageText(code);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.chars), t.length), text) << std::hex << code;
    }
    // The rest went with the transient part.
    for (MessageCode code : std::initializer_list<MessageCode>{0x1002, 0x100E, 0x1035, 0x9800}) {
        Text t = MessageText(code);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.chars), t.length), "Unprintable error") << std::hex << code;
    }
}

}  // namespace
