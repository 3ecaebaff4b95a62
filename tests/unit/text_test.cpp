#include <cstring>
#include <vector>

#include "runtime/conversion.h"
#include "runtime/date.h"
#include "runtime/failure.h"
#include "sim_fixture.h"

namespace {

class TextTest : public SimTest {};

// The report a failure ends with names its message; the return code is the error number.
void ExpectError(int code, int number) { EXPECT_EQ(code, number); }

TEST_F(TextTest, SubstringsOfAConstant) {
    struct Case {
        const char* op;
        int a, b;
        const char* expected;
    } cases[] = {
        {"left", 0, 0, ""},   {"left", 2, 0, "ab"},  {"left", 5, 0, "abc"},  {"left", 3, 0, "abc"},
        {"right", 0, 0, ""},  {"right", 1, 0, "c"},  {"right", 5, 0, "abc"}, {"mid", 3, 5, "c"},
        {"mid", 4, 1, ""},    {"mid", 2, 0, ""},     {"mid", 1, 3, "abc"},   {"mid", 2, 1, "b"},
        {"mid", 32767, 1, ""}, {"left", 32767, 0, "abc"},
    };
    for (const Case& c : cases) {
        Text abc = ConstantText("abc");
        Text* r = std::strcmp(c.op, "left") == 0    ? LeftText(&abc, static_cast<std::int16_t>(c.a))
                  : std::strcmp(c.op, "right") == 0 ? RightText(&abc, static_cast<std::int16_t>(c.a))
                                                    : MidText(&abc, static_cast<std::int16_t>(c.a),
                                                              static_cast<std::int16_t>(c.b));
        EXPECT_EQ(Str(r), c.expected) << c.op << " " << c.a << " " << c.b;
        if (!*c.expected) EXPECT_EQ(r, &EmptyText) << "an empty result is the shared empty text";
        else EXPECT_TRUE(IsTemporary(r)) << "a result is always a new text";
        Consume(r);
        EXPECT_EQ(Str(&abc), "abc") << "a constant is never consumed";
    }
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(TextTest, EmptyTextGivesEmptyResults) {
    EXPECT_EQ(MidText(&EmptyText, 1, 1), &EmptyText);
    EXPECT_EQ(LeftText(&EmptyText, 4), &EmptyText);
    EXPECT_EQ(RightText(&EmptyText, 4), &EmptyText);
}

TEST_F(TextTest, BadCountsAndStartsRaiseIllegalFunctionCall) {
    Text abc = ConstantText("abc");
    ExpectError(Ends([&] { LeftText(&abc, -1); }), 5);
    ExpectError(Ends([&] { RightText(&abc, -1); }), 5);
    ExpectError(Ends([&] { MidText(&abc, 0, 1); }), 5);
    ExpectError(Ends([&] { MidText(&abc, 1, -1); }), 5);
    // The count is tested before the start.
    ExpectError(Ends([&] { MidText(&EmptyText, 0, -1); }), 5);
    EXPECT_NE(sim::Output().find("Illegal function call"), std::string::npos);
}

TEST_F(TextTest, ATemporaryArgumentIsConsumed) {
    Text* t = Temp("03-15-1995");
    Text* r = RightText(t, 2);
    EXPECT_FALSE(IsTemporary(t));
    EXPECT_EQ(Str(r), "95");
    EXPECT_EQ(LiveTemporaries(), 1);
    Text* whole = LeftText(r, 10);
    EXPECT_NE(whole, r) << "a result covering the whole argument is still a new text";
    EXPECT_EQ(Str(whole), "95");
    EXPECT_EQ(LiveTemporaries(), 1);
}

TEST_F(TextTest, TwentyTemporariesAtMost) {
    for (int i = 0; i < MaxTemporaryTexts; ++i) Temp("x");
    EXPECT_EQ(Ends([&] { Temp("y"); }), 16);
    EXPECT_NE(sim::Output().find("String formula too complex"), std::string::npos);
}

TEST_F(TextTest, GatheringReclaimsConsumedTexts) {
    // Fill the space with texts, consume every other one: a new text that
    // needs the freed room fits only once the free parts are gathered.
    std::vector<Text*> texts;
    const std::string chunk(150, 'k');
    for (int i = 0; i < 20; ++i) texts.push_back(Temp(chunk + static_cast<char>('A' + i)));
    for (std::size_t i = 0; i < 20; i += 2) Consume(texts[i]);
    std::uint16_t freeBefore = TextSpaceFree();
    ASSERT_LT(freeBefore, 1000u);
    Text* big = Temp(std::string(1500, 'z'));
    EXPECT_EQ(Str(big), std::string(1500, 'z'));
    for (std::size_t i = 1; i < 20; i += 2) EXPECT_EQ(Str(texts[i]), chunk + static_cast<char>('A' + i)) << i;
}

TEST_F(TextTest, OutOfStringSpaceWhenEvenGatheringCannotMakeRoom) {
    Text* kept = Temp(std::string(3000, 'a'));
    EXPECT_EQ(Ends([&] { Temp(std::string(2000, 'b')); }), 14);
    EXPECT_EQ(Str(kept), std::string(3000, 'a'));
}

TEST_F(TextTest, ASubstringIsMadeBeforeItsArgumentIsConsumed) {
    // 3000 + 1000 characters cannot be held at once in 4096 bytes with
    // headers, so taking 1000 of a 3000-character temporary must fail.
    Text* t = Temp(std::string(3000, 'a'));
    EXPECT_EQ(Ends([&] { LeftText(t, 1100); }), 14);
}

TEST_F(TextTest, TextToNumberNeedsAWorkingCopyOfLengthPlusOne) {
    // The room a block takes beside its characters.
    std::uint16_t before = TextSpaceFree();
    Consume(Temp("x"));
    std::uint16_t header = static_cast<std::uint16_t>(before - TextSpaceFree() - 1);
    PackTexts();

    // Room for "123" and a copy of 3 characters, but not of 4: too little.
    InitTextSpace(space, space + 2 * header + 3 + 3);
    Text* t = Temp("123");
    EXPECT_EQ(Ends([&] { TextToNumber(t); }), 14);
    // One more byte is enough, and both texts are given back.
    InitTextSpace(space, space + 2 * header + 3 + 4);
    EXPECT_EQ(TextToNumber(Temp("123")).bits, 0x405EC00000000000u);
    EXPECT_EQ(LiveTemporaries(), 0);
    // Even the empty text needs room for its one-character copy.
    InitTextSpace(space, space + header);
    EXPECT_EQ(Ends([&] { TextToNumber(&EmptyText); }), 14);
    InitTextSpace(space, space + header + 1);
    EXPECT_EQ(TextToNumber(&EmptyText).bits, 0u);
}

// A copy one longer than the longest text cannot be made: such a text fails
// as a copy too long for the text space, however much room there is, and is
// never cut to a copy of no characters.
TEST_F(TextTest, TextToNumberRefusesATextOfTheLongestLength) {
    std::vector<std::uint8_t> room(0x30000);
    InitTextSpace(room.data(), room.data() + room.size());
    std::vector<std::uint8_t> ones(0xFFFF, '1');
    Text longest{0xFFFF, ones.data()};
    EXPECT_EQ(Ends([&] { TextToNumber(&longest); }), 14);
    // One character less is a text like any other: its first 255 digits count.
    InitTextSpace(room.data(), room.data() + room.size());
    Text shorter{0xFFFE, ones.data()};
    EXPECT_EQ(TextToNumber(&shorter).bits, 0x74AE4F73E8771B5Bu);
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(TextTest, CorruptTextSpaceIsAFatalFailure) {
    Text* a = Temp("abc");
    Text* b = Temp("def");
    Consume(a);
    b->length = 2;  // the descriptor no longer matches its block
    int code = Ends([] { PackTexts(); });
    EXPECT_EQ(code, 255);
    EXPECT_NE(sim::Output().find("String space corrupt"), std::string::npos);
}

TEST_F(TextTest, AVariableTakesOverATemporaryAndSurvivesGathering) {
    Text variable{};
    AssignText(&variable, Temp("03-15-1995"));
    EXPECT_EQ(LiveTemporaries(), 0);
    Text* junk = Temp(std::string(500, 'j'));
    Consume(junk);
    Temp("x");
    PackTexts();
    EXPECT_EQ(Str(&variable), "03-15-1995");
    Text* r = MidText(&variable, 4, 2);
    EXPECT_EQ(Str(r), "15");
    EXPECT_EQ(Str(&variable), "03-15-1995") << "a variable is never consumed";
    AssignText(&variable, &EmptyText);
    EXPECT_EQ(variable.length, 0);
}

TEST_F(TextTest, PackingDownMovesTheBottomOfTheTextSpace) {
    // The texts sit above 1000 bytes that are not text space yet (the code
    // that runs only before a child); packed down, they start at the new
    // bottom and the room they leave above is free.
    InitTextSpace(space + 1000, space + 2000);
    Text variable{};
    AssignText(&variable, Temp("03-15-1995"));
    Consume(Temp(std::string(100, 'j')));
    Text* live = Temp("abc");
    std::uint16_t before = TextSpaceFree();
    std::uint8_t* top = PackTexts(space);
    EXPECT_EQ(Str(&variable), "03-15-1995");
    EXPECT_EQ(Str(live), "abc");
    EXPECT_LT(variable.chars, live->chars);
    EXPECT_GT(variable.chars, space);
    EXPECT_LT(live->chars + 3, space + 1000) << "both texts below the old bottom";
    EXPECT_EQ(top, live->chars + 3);
    EXPECT_GT(TextSpaceFree(), before + 1000);
    // The new bottom stays: packing again moves nothing, and a bottom above
    // it does not move it up.
    const std::uint8_t* chars = variable.chars;
    PackTexts();
    PackTexts(space + 500);
    EXPECT_EQ(variable.chars, chars);
    EXPECT_EQ(Str(Temp(std::string(1500, 'x'))), std::string(1500, 'x'));
}

TEST_F(TextTest, DateTextForEveryYearKeepsFourDigits) {
    struct Case {
        std::uint16_t y;
        std::uint8_t m, d;
        const char* text;
    } cases[] = {
        {1999, 12, 31, "12-31-1999"}, {2000, 1, 1, "01-01-2000"}, {1980, 1, 1, "01-01-1980"},
        {2099, 12, 31, "12-31-2099"}, {1995, 3, 15, "03-15-1995"}, {1583, 1, 1, "01-01-1583"},
        {9999, 12, 31, "12-31-9999"}, {5, 6, 7, "06-07-0005"},    {2100, 2, 28, "02-28-2100"},
    };
    for (const Case& c : cases) {
        sim::SetDate(c.y, c.m, c.d);
        Text* t = GetDateText();
        EXPECT_EQ(Str(t), c.text);
        Consume(t);
    }
}

TEST_F(TextTest, EveryDateRequestAsksDosAnew) {
    sim::pc.dates = {{1999, 12, 31}, {2000, 1, 1}};
    Text* first = GetDateText();
    Text* second = GetDateText();
    EXPECT_EQ(Str(first), "12-31-1999");
    EXPECT_EQ(Str(second), "01-01-2000");
}

}  // namespace
