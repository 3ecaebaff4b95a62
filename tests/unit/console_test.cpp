// Console output: the day line on the screen and on redirected output, the
// line rule, the wrap, the scroll that spares the bottom row, the cursor
// hand-over to the command interpreter and the display given back.
#include <bit>
#include <cstring>

#include "runtime/number/numbers.h"
#include "sim_fixture.h"

namespace {

// Checks console output against a simulated PC held in sim::pc. A test usually sets the display
// and the handles' device information first, then calls TakeOver, drives the console, and compares
// cells, cursor, counters and log with what it expects. The order matters, because the take-over
// picks up the geometry, the cursor position and the redirection as they stand at that moment. Two
// cursors are followed: ScreenCursor, the console's own position counted from 1, and the
// display's, counted from 0. Tests that loop over cases call sim::Reset where counters, log or
// output must start afresh.
class ConsoleTest : public SimTest {
protected:
    sim::Display& Screen() { return sim::pc.display; }

    // The display as the program finds it: `mode`, C x R, every row filled
    // with its own letter in attribute 1Eh, the cursor at `row`, `column`
    // (from 1).
    void Display(std::uint8_t mode, std::uint8_t columns, std::uint8_t rows, int row, int column) {
        sim::Display& d = Screen();
        d.mode = mode;
        d.Resize(columns, rows);
        // A letter per row makes movement visible: after a scroll by one, row 1 shows B instead of
        // A, and a row that must not move still shows its own letter.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) d.At(r, c) = sim::Cell{RowLetter(r + 1), 0x1E};
        // The display counts from 0, so row 25, column 1 is stored as 24 and 0.
        d.cursorRow = static_cast<std::uint8_t>(row - 1);
        d.cursorColumn = static_cast<std::uint8_t>(column - 1);
    }
    // Row 1 gives A, row 26 Z, row 27 a and row 50 x. Rows from 53 on run past z into other
    // character codes, which still differ from row to row, and that is all the comparisons need.
    static std::uint8_t RowLetter(int row) {
        return static_cast<std::uint8_t>(row <= 26 ? 'A' + row - 1 : 'a' + row - 27);
    }

    // The console's take-over, as start-up makes it.
    void TakeOver() {
        // Display contents, cursor and handle information have to be in place before this runs.
        // Changing sim::RedirectOutput afterwards calls for another TakeOver, as the test of the
        // printed forms does.
        InitConsole();
        SetRedirectFlags();
    }

    // Prints a number as a whole line: 5 becomes " 5 " followed by the line end. Put, by contrast,
    // writes just the characters given, so a test can stop in the middle of a line.
    void Print(std::int32_t n) { PrintSingleLine(SingleOf(n)); }
    void Put(const std::string& s) {
        // The Text is built on the bytes of s itself, which outlive the call to PutText even when
        // the caller passed a temporary. The length has 16 bits, so s must stay below 65536
        // characters.
        Text t{static_cast<std::uint16_t>(s.size()), reinterpret_cast<const std::uint8_t*>(s.data())};
        PutText(t);
    }

    // Characters `from` to `to` (from 1) of screen row `row` (from 1).
    std::string Cells(int row, int from, int to) {
        // Both ends are included: columns 77 to 80 are four characters starting at offset 76.
        return Screen().Row(row - 1).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
    }
    // Every cell of the screen, character and attribute.
    std::string Picture() {
        // Two bytes go in per cell, so comparing two pictures also catches a change of attribute
        // under an unchanged character.
        std::string s;
        for (const sim::Cell& cell : Screen().cells) {
            s += static_cast<char>(cell.character);
            s += static_cast<char>(cell.attribute);
        }
        return s;
    }
    static std::string Filled(int row, int n) { return std::string(static_cast<std::size_t>(n), static_cast<char>(RowLetter(row))); }

    // Compares the console's own position, where column C + 1 (81 on an 80-column screen) is a
    // valid value and means that the last column is filled and the wrap has not been made yet.
    void ExpectCursor(int row, int column) {
        EXPECT_EQ(ScreenCursor().row, row);
        EXPECT_EQ(ScreenCursor().column, column);
    }
    // The display's cursor and the BIOS cursor word where ScreenCursor is
    // (a pending wrap shows in the last column), and hidden.
    void ExpectDisplayCursorFollows() {
        // Column 81 of 80 is brought back to 80 here, since the display has no cell to show it in.
        int column = ScreenCursor().column > Screen().columns ? Screen().columns : ScreenCursor().column;
        EXPECT_EQ(Screen().cursorRow, ScreenCursor().row - 1);
        EXPECT_EQ(Screen().cursorColumn, column - 1);
        // Row in the high byte, column in the low byte, both from 0: row 4, column 1 gives 0300h.
        EXPECT_EQ(Screen().cursorWord, (ScreenCursor().row - 1) << 8 | (column - 1));
        EXPECT_TRUE(Screen().CursorHidden());
    }
};

// A handle counts as the console when bit 7 (a device) is set together with bit 0 or bit 1
// (console input or output). 0042h has bit 1 but not bit 7, so it is a file; 80C0h has bit 7 but
// neither of the low two, so it is another device.
TEST_F(ConsoleTest, RedirectFlagsFromTheDeviceInformationOfBothHandles) {
    struct Case {
        std::uint16_t output, input;
        std::uint8_t flags;
    } cases[] = {
        {0x80D2, 0x80D1, 0},  // the console on both
        {0x0000, 0x80D1, StandardOutputRedirected},  // output to a file on drive A
        {0x0001, 0x80D1, StandardOutputRedirected},  // a file on drive B: its drive number is no device bit
        {0x0042, 0x80D1, StandardOutputRedirected},  // a file whose drive bits look like console output
        {0x8084, 0x80D1, StandardOutputRedirected},  // NUL
        {0x80C0, 0x80D1, StandardOutputRedirected},  // AUX or PRN
        {0x80D2, 0x0000, StandardInputRedirected},
        {0x80D2, 0x80C0, StandardInputRedirected},
        {0x0000, 0x0000, StandardInputRedirected | StandardOutputRedirected},
        {0x8081, 0x8082, 0},  // console input or output each counts as the console
    };
    for (const Case& c : cases) {
        // The index is the DOS handle: 1 is standard output, 0 standard input.
        sim::pc.deviceInfo[1] = c.output;
        sim::pc.deviceInfo[0] = c.input;
        TakeOver();
        EXPECT_EQ(RedirectFlags, c.flags) << std::hex << c.output << " " << c.input;
        // The route depends on the output flag alone; redirected input leaves output on the
        // screen.
        EXPECT_EQ(CurrentRoute(), c.flags & StandardOutputRedirected ? OutputRoute::StandardOutput : OutputRoute::Screen)
            << std::hex << c.output << " " << c.input;
    }
}

TEST_F(ConsoleTest, TheTextModeIsTakenOverUnchangedWithItsGeometry) {
    struct Case {
        std::uint8_t mode, columns, rows;
        // False stands for an adapter that does not report its number of rows; the console then
        // has to work with 25, whatever the display really has.
        bool answersRows;
        int lineWidth, screenRows;  // C and R as the console must use them
    } cases[] = {
        {3, 80, 25, true, 80, 25},  {3, 80, 50, true, 80, 50}, {3, 80, 43, true, 80, 43},
        {2, 80, 25, true, 80, 25},  {1, 40, 25, true, 40, 25}, {0, 40, 25, true, 40, 25},
        {7, 80, 25, true, 80, 25},  {3, 80, 25, false, 80, 25},
        {3, 80, 50, false, 80, 25},  // no rows kept by the adapter: 25 assumed
        // Text modes the mode number does not name, taken over as they are
        // (an S3's 132x25 and 132x43, a Tseng's 80x60).
        {0x55, 132, 25, true, 132, 25}, {0x54, 132, 43, true, 132, 43}, {0x26, 80, 60, true, 80, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " " << int(c.columns) << "x" << int(c.rows)
                                          << (c.answersRows ? "" : " (no row answer)"));
        sim::Reset();
        const int C = c.lineWidth, R = c.screenRows;
        // Column C-2 leaves exactly three columns, the width of " 5 ", and row R-1 is the last one
        // of the text area, so the very first line end has to scroll.
        Display(c.mode, c.columns, c.rows, R - 1, C - 2);
        Screen().answersRows = c.answersRows;
        Screen().cursorShape = 0x0506;
        const std::string before = Picture();
        TakeOver();
        // Nothing is changed by the take-over itself.
        EXPECT_EQ(Picture(), before);
        EXPECT_EQ(Screen().modeSets, 0);
        EXPECT_EQ(Screen().scrolls, 0);
        EXPECT_EQ(Screen().cellWrites, 0);
        EXPECT_EQ(Screen().cursorPlacements, 0);
        EXPECT_EQ(Screen().cursorShape, 0x0506);
        EXPECT_TRUE(sim::pc.log.empty());
        EXPECT_FALSE(ScreenUsed());
        EXPECT_EQ(OutputColumn(), 1);
        ExpectCursor(R - 1, C - 2);

        // " 5 " fits exactly in columns C-2 to C of row R-1; the line end
        // from row R-1 scrolls the text area, never row R.
        Print(5);
        EXPECT_EQ(Screen().modeSets, 0);
        // One scroll, not two: the item fills the last column and leaves the wrap pending, and the
        // line end uses up that wrap instead of adding a row to it.
        EXPECT_EQ(Screen().scrolls, 1);
        EXPECT_EQ(Cells(R - 2, 1, C), Filled(R - 1, C - 3) + " 5 ");
        EXPECT_EQ(Cells(R - 1, 1, C), std::string(static_cast<std::size_t>(C), ' '));
        EXPECT_EQ(Cells(R, 1, C), Filled(R, C));
        ExpectCursor(R - 1, 1);
        ExpectDisplayCursorFollows();

        // From column C-1 the same item does not fit: the line ends first.
        Put(std::string(static_cast<std::size_t>(C - 2), '-'));
        ExpectCursor(R - 1, C - 1);
        Print(6);
        // One scroll came from the first item, one from the line end put before " 6 " and one from
        // the line end after it. The dashes therefore end up two rows higher, on R-3, and the 6 on
        // R-2.
        EXPECT_EQ(Screen().scrolls, 3);
        EXPECT_EQ(Cells(R - 3, 1, C), std::string(static_cast<std::size_t>(C - 2), '-') + "  ");
        EXPECT_EQ(Cells(R - 2, 1, 3), " 6 ");
        EXPECT_EQ(Cells(R, 1, C), Filled(R, C));
        ExpectCursor(R - 1, 1);
        // This loop has work to do just for the 50-row display that gives no row answer: rows 26
        // to 50 lie below the assumed screen and must keep their letters.
        for (int r = R + 1; r <= c.rows; ++r) EXPECT_EQ(Cells(r, 1, C), Filled(r, C)) << "row " << r;
    }
}

TEST_F(ConsoleTest, TheDayNumbersOnTheScreen) {
    Display(3, 80, 25, 1, 1);
    TakeOver();
    for (int n = 0; n <= 6; ++n) {
        // The counters run on through the loop, so each number is judged by the difference from
        // these starting values.
        int cellWrites = Screen().cellWrites;
        int placements = Screen().cursorPlacements;
        Print(n);
        const std::string text = std::string(" ") + static_cast<char>('0' + n) + " ";
        EXPECT_EQ(Cells(n + 1, 1, 80), text + Filled(n + 1, 77)) << n;
        // Three cells take attribute 7, both blanks included; the rest of the row keeps 1Eh, which
        // shows that a line end does not clear what is left of the line.
        for (int c = 0; c < 80; ++c)
            EXPECT_EQ(Screen().At(n, c).attribute, c < 3 ? 7 : 0x1E) << "row " << n + 1 << " column " << c + 1;
        // The item in one step; the cursor placed once for the item and
        // once for the line end.
        EXPECT_EQ(Screen().cellWrites - cellWrites, 1) << n;
        // An upper limit rather than an exact count, so fewer placements would pass too, as long
        // as the final position is right.
        EXPECT_LE(Screen().cursorPlacements - placements, 2) << n;
        ExpectCursor(n + 2, 1);
        ExpectDisplayCursorFollows();
    }
    EXPECT_EQ(Screen().scrolls, 0);
    EXPECT_TRUE(sim::pc.output.empty()) << "the screen route writes nothing to standard output";
    EXPECT_EQ(Cells(8, 1, 80), Filled(8, 80));
}

TEST_F(ConsoleTest, RedirectedOutputGetsFiveBytesPerDayAndTheScreenNothing) {
    // The cursor on the bottom row, whose pending scroll must not happen
    // either: nothing at all is done to the screen.
    Display(3, 80, 25, 25, 1);
    const std::string before = Picture();
    sim::RedirectOutput(true);
    TakeOver();
    ASSERT_EQ(CurrentRoute(), OutputRoute::StandardOutput);
    // Grows along with the output, so each pass compares everything written so far and not just
    // the latest line.
    std::vector<std::uint8_t> expected;
    for (int n = 0; n <= 6; ++n) {
        Print(n);
        // Blank, digit, blank, carriage return, line feed; for day 3 that is 32, 51, 32, 13, 10.
        for (int b : {32, 48 + n, 32, 13, 10}) expected.push_back(static_cast<std::uint8_t>(b));
        EXPECT_EQ(sim::pc.output, expected) << n;
        EXPECT_EQ(sim::pc.writeRequests, 5 * (n + 1)) << "one write request per byte";
        EXPECT_EQ(OutputColumn(), 1);
    }
    EXPECT_EQ(Picture(), before);
    EXPECT_EQ(Screen().cellWrites, 0);
    EXPECT_EQ(Screen().scrolls, 0);
    EXPECT_EQ(Screen().cursorPlacements, 0);
    // The cursor is hidden as part of the first screen operation, so a visible cursor is further
    // evidence that none took place.
    EXPECT_FALSE(Screen().CursorHidden());
    EXPECT_TRUE(sim::pc.log.empty());
    EXPECT_FALSE(ScreenUsed());
}

TEST_F(ConsoleTest, PrintedFormsWithTheirTrailingBlank) {
    struct Case {
        float value;
        const char* printed;
    } cases[] = {
        {0.0f, " 0 "},         {3.0f, " 3 "},           {6.0f, " 6 "},
        {-1.0f, "-1 "},        {0.5f, " .5 "},          {-0.5f, "-.5 "},
        {1234.5678f, " 1234.568 "}, {1234567.0f, " 1234567 "}, {10000000.0f, " 1E+07 "},
        {12345678.0f, " 1.234568E+07 "}, {0.0000001f, " .0000001 "}, {0.00000015f, " 1.5E-07 "},
        {0.00000001f, " 1E-08 "}, {-0.0f, " 0 "},        {-3.4028235e38f, "-3.402823E+38 "},
    };
    sim::RedirectOutput(true);
    TakeOver();
    for (const Case& c : cases) {
        sim::pc.output.clear();
        // The bits are handed over unchanged, which keeps the sign bit of -0.0; the printed form
        // must still show a plain 0.
        PrintSingleLine(Single{std::bit_cast<std::uint32_t>(c.value)});
        EXPECT_EQ(sim::Output(), std::string(c.printed) + "\r\n") << c.value;
    }
    // Negative zero on the screen as well.
    sim::RedirectOutput(false);
    // The screen part needs a fresh display and a second take-over, since the route was fixed as
    // standard output by the first one.
    Display(3, 80, 25, 1, 1);
    TakeOver();
    PrintSingleLine(Single{0x80000000u});
    // The A is the letter that filled row 1, so nothing beyond the trailing blank was written.
    EXPECT_EQ(Cells(1, 1, 4), " 0 A");
}

TEST_F(ConsoleTest, PrintingTakesNothingFromTheTextSpace) {
    // A text space with no room at all: a print that took any would fail.
    InitTextSpace(space, space);
    Print(3);
    PrintSingleLine(Single{std::bit_cast<std::uint32_t>(12345678.0f)});
    EXPECT_EQ(TextSpaceFree(), 0);
    EXPECT_EQ(LiveTemporaries(), 0);
    // The 3 took row 1, so the longer number stands on row 2. It is 14 characters long with its
    // blanks, and the 15th cell is still blank.
    EXPECT_EQ(Cells(2, 1, 15), " 1.234568E+07  ");
}

// An item fits when column + length - 1 is at most C: three characters from column 78 end in 80,
// from column 79 they would end in 81. Starting at 78 leaves the wrap pending, and the line end
// must still move down one row, to 6 and not to 7.
TEST_F(ConsoleTest, AnItemThatDoesNotFitEndsTheLineFirst) {
    struct Case {
        int column;        // where the cursor stands before " 5 "
        int itemRow;       // where " 5 " is shown
        int itemColumn;
        int rowAfter;      // the cursor after the line end
    } cases[] = {
        {1, 5, 1, 6}, {77, 5, 77, 6}, {78, 5, 78, 6},  // 78 to 80: fits, and one line end only
        {79, 6, 1, 7}, {80, 6, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "column " << c.column);
        sim::Reset();
        Display(3, 80, 25, 5, c.column);
        TakeOver();
        Print(5);
        EXPECT_EQ(Cells(c.itemRow, c.itemColumn, c.itemColumn + 2), " 5 ");
        if (c.itemRow == 6) {
            EXPECT_EQ(Cells(5, 1, 80), Filled(5, 80)) << "nothing is written where it did not fit";
        }
        ExpectCursor(c.rowAfter, 1);
        EXPECT_EQ(Screen().scrolls, 0);
    }
}

// The column goes on counting past 80 here, so the test for room has to cope with values such as
// 200. The long lead goes out unbroken; a line end appears before the item, never inside the lead.
TEST_F(ConsoleTest, RedirectedOutputFollowsTheSameLineRule) {
    struct Case {
        int column;
        const char* after;
    } cases[] = {{78, " 5 \r\n"}, {79, "\r\n 5 \r\n"}, {81, "\r\n 5 \r\n"}, {200, "\r\n 5 \r\n"}};
    for (const Case& c : cases) {
        sim::Reset();
        sim::RedirectOutput(true);
        TakeOver();
        // Starting from column 1, column - 1 characters bring the count to the wanted column.
        const std::string lead(static_cast<std::size_t>(c.column - 1), 'a');
        Put(lead);
        EXPECT_EQ(OutputColumn(), c.column);
        Print(5);
        EXPECT_EQ(sim::Output(), lead + c.after) << "column " << c.column << ": nothing wraps on this route";
    }
}

// At column 1 a line end would gain no room and leave an empty row, so MakeRoom does nothing
// there, even for lengths above 255. After the x the cursor is in column 2, and the same request
// for 100 ends the line once.
TEST_F(ConsoleTest, AnItemLongerThanTheLineIsNotPrecededByALineEndAtTheStartOfALine) {
    Display(3, 80, 25, 3, 1);
    TakeOver();
    MakeRoom(100);
    MakeRoom(255);
    MakeRoom(300);
    ExpectCursor(3, 1);
    Put("x");
    MakeRoom(100);
    ExpectCursor(4, 1);
}

TEST_F(ConsoleTest, AnItemEndingInTheLastColumnLeavesTheWrapPending) {
    Display(3, 80, 25, 3, 78);
    TakeOver();
    Put(" 5 ");
    EXPECT_EQ(Screen().cellWrites, 1) << "an item ending in column C is still written in one step";
    // The C is the letter of row 3 in column 77, followed by the item in columns 78 to 80.
    EXPECT_EQ(Cells(3, 77, 80), "C 5 ");
    ExpectCursor(3, 81);
    ExpectDisplayCursorFollows();  // shown in column 80 meanwhile
    EndLine();
    // The line end turns the pending wrap into a single step down, from row 3 to row 4.
    ExpectCursor(4, 1);
    EXPECT_EQ(Cells(4, 1, 80), Filled(4, 80)) << "no empty row";

    // A character after a pending wrap goes to column 1 of the next row.
    Put(std::string(80, '-'));
    ExpectCursor(4, 81);
    // The wrap left by the 80 dashes is made now, by the first character that needs a cell: a goes
    // to row 5, column 1, and the E after ab is that row's own letter.
    Put("ab");
    EXPECT_EQ(Cells(5, 1, 3), "abE");
    ExpectCursor(5, 3);
    ExpectDisplayCursorFollows();

    // On the last row of the text area the line end after a pending wrap
    // scrolls once.
    sim::Reset();
    Display(3, 80, 25, 24, 1);
    TakeOver();
    Put(std::string(80, '='));
    EndLine();
    EXPECT_EQ(Screen().scrolls, 1);
    EXPECT_EQ(Cells(23, 1, 80), std::string(80, '='));
    EXPECT_EQ(Cells(24, 1, 80), std::string(80, ' '));
    EXPECT_EQ(Cells(25, 1, 80), Filled(25, 80));
    ExpectCursor(24, 1);
}

// Six characters fill columns 75 to 80 of row 24. The 6 then makes the pending wrap, which scrolls
// because row 24 is the last text row, so 012345 moves up to row 23 and 6789 starts the new row
// 24.
TEST_F(ConsoleTest, ATextCrossingTheLineEndIsWrittenCharacterByCharacter) {
    Display(3, 80, 25, 24, 75);
    TakeOver();
    Put("0123456789");
    EXPECT_EQ(Screen().scrolls, 1);
    EXPECT_EQ(Cells(23, 75, 80), "012345");
    EXPECT_EQ(Cells(24, 1, 5), "6789 ");
    EXPECT_EQ(Cells(25, 1, 80), Filled(25, 80));
    ExpectCursor(24, 5);
    ExpectDisplayCursorFollows();
}

// The console reports row 24 at once although the display's cursor is on row 25; the scroll that
// frees row 24 is owed until something is done to the screen.
TEST_F(ConsoleTest, StartedOnTheBottomRowTheTextAreaScrollsBeforeTheFirstItem) {
    Display(3, 80, 25, 25, 1);
    TakeOver();
    ExpectCursor(24, 1);
    EXPECT_EQ(Screen().scrolls, 0) << "the scroll waits for the first screen operation";
    EXPECT_EQ(Cells(25, 1, 80), Filled(25, 80));

    Put(" 3 ");
    EXPECT_EQ(Screen().scrolls, 1);
    EXPECT_EQ(Cells(23, 1, 80), Filled(24, 80)) << "the rows moved up by one";
    EXPECT_EQ(Cells(24, 1, 80), " 3 " + std::string(77, ' ')) << "the line shown on row R-1";
    EXPECT_EQ(Cells(25, 1, 80), Filled(25, 80)) << "the bottom row keeps what it showed";
    EndLine();
    // The first scroll was the owed one and the second comes from this line end, which lifts the 3
    // from row 24 to row 23. The Print below adds one more for its own line end, giving 3.
    EXPECT_EQ(Screen().scrolls, 2);
    EXPECT_EQ(Cells(23, 1, 3), " 3 ");
    EXPECT_EQ(Cells(25, 1, 80), Filled(25, 80));
    ExpectCursor(24, 1);
    ExpectDisplayCursorFollows();
    Print(4);
    EXPECT_EQ(Screen().scrolls, 3) << "the pending scroll is made once only";
}

// Showing the cursor must pay the owed scroll as well, or the interpreter would start on a row
// still holding old text. The column survives the move: column 7 is 6 when counted from 0.
TEST_F(ConsoleTest, ShowCursorOnTheBottomRowIsAScreenOperationToo) {
    Display(3, 80, 25, 25, 7);
    TakeOver();
    ShowCursor();
    EXPECT_EQ(Screen().scrolls, 1);
    EXPECT_EQ(Cells(24, 1, 80), std::string(80, ' '));
    EXPECT_EQ(Screen().cursorRow, 23);
    EXPECT_EQ(Screen().cursorColumn, 6);
    EXPECT_FALSE(Screen().CursorHidden());
}

TEST_F(ConsoleTest, ALineEndOnTheLastTextRowScrollsRowsOneToRMinusOne) {
    Display(3, 80, 25, 24, 10);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) Screen().At(r, c).attribute = static_cast<std::uint8_t>(0x10 + r);
    const sim::Display before = Screen();
    TakeOver();
    EndLine();
    EXPECT_EQ(Screen().scrolls, 1);
    for (int r = 1; r <= 23; ++r)
        for (int c = 0; c < 80; ++c) {
            EXPECT_EQ(Screen().At(r - 1, c).character, before.cells[static_cast<std::size_t>(r) * 80 + static_cast<std::size_t>(c)].character);
            EXPECT_EQ(Screen().At(r - 1, c).attribute, before.cells[static_cast<std::size_t>(r) * 80 + static_cast<std::size_t>(c)].attribute);
        }
    for (int c = 0; c < 80; ++c) {
        EXPECT_EQ(Screen().At(23, c).character, ' ');
        EXPECT_EQ(Screen().At(23, c).attribute, 7) << "the freed row in attribute 7";
        EXPECT_EQ(Screen().At(24, c).character, before.cells[static_cast<std::size_t>(24 * 80 + c)].character);
        EXPECT_EQ(Screen().At(24, c).attribute, before.cells[static_cast<std::size_t>(24 * 80 + c)].attribute);
    }
    ExpectCursor(24, 1);
    ExpectDisplayCursorFollows();
}

// The shape shown to the interpreter follows from the mode and not from the start: 0007h at start
// still gives 0607h, or 0B0Ch in mode 7. The start shape comes back with RestoreConsole.
TEST_F(ConsoleTest, TheCursorIsHiddenWhileTheConsoleWritesAndShownForTheInterpreter) {
    struct Case {
        std::uint8_t mode;
        std::uint16_t startShape;
        std::uint16_t normalShape;
    } cases[] = {{3, 0x0607, 0x0607}, {3, 0x0007, 0x0607}, {1, 0x0607, 0x0607}, {7, 0x0B0C, 0x0B0C}, {7, 0x0007, 0x0B0C}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " shape " << std::hex << c.startShape);
        sim::Reset();
        Display(c.mode, c.mode <= 1 ? 40 : 80, 25, 10, 5);
        Screen().cursorShape = c.startShape;
        TakeOver();
        EXPECT_EQ(Screen().cursorShape, c.startShape) << "not touched before the first screen operation";

        Put(" 3 ");
        ExpectDisplayCursorFollows();
        EndLine();
        ExpectDisplayCursorFollows();
        ExpectCursor(11, 1);

        ShowCursor();
        EXPECT_EQ(Screen().cursorShape, c.normalShape);
        EXPECT_EQ(Screen().cursorRow, 10);
        EXPECT_EQ(Screen().cursorColumn, 0);
        EXPECT_EQ(Screen().cursorWord, 10 << 8 | 0);
        // Hiding is logged once although both an item and a line end were written, so the cursor
        // is not hidden again for each operation.
        EXPECT_EQ(sim::pc.log, (std::vector<std::string>{"cursor hidden", "cursor shown"}));
    }
}

TEST_F(ConsoleTest, ResyncCursorContinuesWhereTheInterpreterLeftTheCursor) {
    Display(3, 80, 25, 1, 1);
    TakeOver();
    Print(2);
    ShowCursor();
    // The interpreter writes two lines and leaves the cursor in row 11, column 5.
    Screen().cursorRow = 10;
    Screen().cursorColumn = 4;
    ResyncCursor();
    ExpectCursor(11, 5);
    ExpectDisplayCursorFollows();
    EXPECT_EQ(Screen().scrolls, 0);
    Print(4);
    // K is the letter of row 11. Four of them remain before column 5 and the fourth cell after
    // that shows K again, so the item went exactly where the cursor had been left.
    EXPECT_EQ(Cells(11, 1, 8), "KKKK 4 K");
    ExpectCursor(12, 1);
}

TEST_F(ConsoleTest, ResyncCursorFromTheBottomRowEndsTheLine) {
    Display(3, 80, 25, 1, 1);
    TakeOver();
    Print(2);
    ShowCursor();
    Screen().cursorRow = 24;  // the interpreter's last line on the bottom row
    Screen().cursorColumn = 0;
    // A mark on the bottom row, to tell that row's old content from anything moved or written by
    // the console.
    Screen().At(24, 0).character = '$';
    ResyncCursor();
    EXPECT_EQ(Screen().scrolls, 1);
    ExpectCursor(24, 1);
    ExpectDisplayCursorFollows();
    EXPECT_EQ(Screen().At(24, 0).character, '$') << "the bottom row is left alone";
    Print(4);
    // The 4 was written on row 24 and lifted to row 23 by its own line end, while the mark on row
    // 25 stayed.
    EXPECT_EQ(Cells(23, 1, 3), " 4 ");
    EXPECT_EQ(Screen().At(24, 0).character, '$');
}

// From row 25 one extra line end goes to the output; from row 12 nothing does. The display's
// column 10 is not taken over: the output column stays 1, as it belongs to the redirected text and
// not to the screen.
TEST_F(ConsoleTest, ResyncCursorOnRedirectedOutputEndsTheLineThereOnlyFromTheBottomRow) {
    for (int row : {12, 25}) {
        sim::Reset();
        Display(3, 80, 25, 1, 1);
        sim::RedirectOutput(true);
        TakeOver();
        Print(2);
        ShowCursor();
        Screen().cursorRow = static_cast<std::uint8_t>(row - 1);
        Screen().cursorColumn = 9;
        // Read after ShowCursor, so that what is compared is the effect of ResyncCursor alone.
        const int scrolls = Screen().scrolls;
        ResyncCursor();
        EXPECT_EQ(sim::Output(), row == 25 ? " 2 \r\n\r\n" : " 2 \r\n") << "row " << row;
        EXPECT_EQ(OutputColumn(), 1);
        EXPECT_EQ(Screen().scrolls, scrolls) << "nothing is scrolled for redirected output";
    }
}

// NextRow changes the console's own position and nothing on the display. It stops at row 24, the
// last text row, and a pending wrap counts for no extra row: from row 7, column 81 it goes to row
// 8.
TEST_F(ConsoleTest, NextRowMovesWithoutScrollingWritingOrShowing) {
    struct Case {
        int row, column;
        int rowAfter;
    } cases[] = {{5, 10, 6}, {1, 1, 2}, {23, 80, 24}, {24, 10, 24}, {24, 81, 24}, {7, 81, 8}};
    for (const Case& c : cases) {
        sim::Reset();
        Display(3, 80, 25, c.row, 1);
        TakeOver();
        Put(std::string(static_cast<std::size_t>(c.column - 1), '-'));
        ASSERT_EQ(ScreenCursor().column, c.column);
        // Taken after Put, whose own cell writes, cursor placements and hiding must not be charged
        // to NextRow.
        const sim::Display before = Screen();
        const std::string picture = Picture();
        const std::size_t logged = sim::pc.log.size();
        NextRow();
        ExpectCursor(c.rowAfter, 1);
        EXPECT_EQ(Picture(), picture);
        EXPECT_EQ(Screen().scrolls, before.scrolls);
        EXPECT_EQ(Screen().cursorPlacements, before.cursorPlacements);
        EXPECT_EQ(Screen().cursorShape, before.cursorShape);
        EXPECT_EQ(sim::pc.log.size(), logged);
    }
}

// The high byte of a shape is the first scan line, the low byte the last, and 20h in the high byte
// hides the cursor. 0706h starts below its end and 1F00h does too, so both are replaced by the
// normal shape of the mode; 0606h, a single line, is kept. Unlike ShowCursor, this gives 0007h
// back unchanged.
TEST_F(ConsoleTest, RestoreConsoleGivesBackTheStartShapeUnlessItWasHiddenOrInverted) {
    struct Case {
        std::uint8_t mode;
        std::uint16_t startShape;
        std::uint16_t restored;
    } cases[] = {
        {3, 0x0607, 0x0607}, {3, 0x0007, 0x0007}, {3, 0x0D0E, 0x0D0E}, {3, 0x0606, 0x0606},
        {3, 0x2000, 0x0607}, {3, 0x2607, 0x0607}, {3, 0x0706, 0x0607}, {3, 0x1F00, 0x0607},
        {7, 0x0B0C, 0x0B0C}, {7, 0x2000, 0x0B0C}, {7, 0x0C0B, 0x0B0C}, {1, 0x2000, 0x0607},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " shape " << std::hex << c.startShape);
        sim::Reset();
        Display(c.mode, c.mode <= 1 ? 40 : 80, 25, 4, 4);
        Screen().cursorShape = c.startShape;
        TakeOver();
        Print(1);
        const int placements = Screen().cursorPlacements;
        RestoreConsole();
        EXPECT_EQ(Screen().cursorShape, c.restored);
        EXPECT_EQ(Screen().cursorPlacements, placements) << "the cursor stays where it is";
        ExpectCursor(5, 1);
        EXPECT_EQ(Screen().modeSets, 0);
    }
}

// With output redirected, Print leaves the screen unused, so there is nothing to give back and the
// shape must not even be corrected.
TEST_F(ConsoleTest, RestoreConsoleDoesNothingWhenTheScreenWasNotUsed) {
    Display(3, 80, 25, 4, 4);
    Screen().cursorShape = 0x2000;
    sim::RedirectOutput(true);
    TakeOver();
    Print(1);
    RestoreConsole();
    EXPECT_EQ(Screen().cursorShape, 0x2000) << "a hidden start shape would have become the normal one";
    EXPECT_TRUE(sim::pc.log.empty());
}

// ShowCursor works on the display even when output is redirected. It replaces 0007h by 0607h, so
// RestoreConsole has to act although no character reached the screen.
TEST_F(ConsoleTest, ShowCursorAloneCountsAsUsingTheScreen) {
    Display(3, 80, 25, 4, 4);
    Screen().cursorShape = 0x0007;
    sim::RedirectOutput(true);
    TakeOver();
    Print(1);
    ShowCursor();
    EXPECT_EQ(Screen().cursorShape, 0x0607);
    RestoreConsole();
    EXPECT_EQ(Screen().cursorShape, 0x0007);
}

// The first screen operation, not the take-over, switches to mode 3. Until RestoreConsole the
// console then works with 80 columns, even where the graphics mode had 40 or 100, and starts at
// row 1, column 1 instead of the old cursor position.
TEST_F(ConsoleTest, AGraphicsModeIsReplacedByTextForTheRunAndSetBackAtTheEnd) {
    struct Case {
        std::uint8_t mode, columns;
    } cases[] = {{4, 40}, {6, 80}, {0x0D, 40}, {0x10, 80}, {0x12, 80}, {0x13, 40}, {0x6A, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << std::hex << int(c.mode));
        sim::Reset();
        Display(c.mode, c.columns, 25, 12, 12);
        Screen().graphics = true;
        sim::pc.equipment = 0x0012;  // 40x25 colour, coprocessor
        TakeOver();
        EXPECT_EQ(Screen().modeSets, 0) << "nothing is set before the first screen operation";
        EXPECT_EQ(sim::pc.equipment, 0x0012);
        ExpectCursor(1, 1);
        Print(3);
        EXPECT_EQ(Screen().modeSets, 1);
        EXPECT_EQ(Screen().mode, 3);
        // Bits 4 and 5 hold the initial video mode: 01 (40x25 colour) becomes 10 (80x25 colour).
        // Bit 1, the coprocessor, has to come through unchanged, hence 0012h to 0022h.
        EXPECT_EQ(sim::pc.equipment, 0x0022) << "colour 80x25 in the equipment word";
        EXPECT_EQ(Cells(1, 1, 4), " 3  ");
        ExpectCursor(2, 1);
        // 78 dashes on row 2 put the cursor in column 79, so the 4 is moved on to row 3.
        Put(std::string(78, '-'));
        Print(4);  // the line width is 80 now: " 4 " does not fit from column 79
        EXPECT_EQ(Cells(3, 1, 3), " 4 ");
        ShowCursor();
        EXPECT_EQ(Screen().cursorShape, 0x0607);
        EXPECT_EQ(Screen().modeSets, 1) << "set up once";
        RestoreConsole();
        EXPECT_EQ(Screen().mode, c.mode);
        EXPECT_EQ(sim::pc.equipment, 0x0012);
        // One mode set on the way in and one on the way back; printing and showing the cursor in
        // between add none.
        EXPECT_EQ(Screen().modeSets, 2);
    }
}

// A run whose output is redirected writes nothing on the screen, so it
// keeps no bottom row and sets up no text mode: through the whole run (the
// day line, the cursor shown for the interpreter and taken back, the end)
// the mode, every cell and the cursor's position stay as found. The cursor
// is shown for the interpreter and its start-up shape given back.
TEST_F(ConsoleTest, ARedirectedRunLeavesTheScreenAsFound) {
    struct Case {
        const char* what;
        std::uint8_t mode, columns;
        bool graphics;
        int row, column;
        const char* output;  // from the bottom row the interpreter's return ends the line again
    } cases[] = {
        {"text, the cursor on the bottom row", 3, 80, false, 25, 1, " 2 \r\n\r\n"},
        {"text, the cursor mid-screen", 3, 80, false, 12, 40, " 2 \r\n"},
        {"mode 13h, the cursor on the bottom row", 0x13, 40, true, 25, 1, " 2 \r\n\r\n"},
        {"mode 04h, the cursor mid-screen", 0x04, 40, true, 12, 7, " 2 \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Reset();
        Display(c.mode, c.columns, 25, c.row, c.column);
        Screen().graphics = c.graphics;
        Screen().cursorShape = 0x0D0E;
        sim::RedirectOutput(true);
        const std::string picture = Picture();
        TakeOver();
        Print(2);
        ShowCursor();
        EXPECT_FALSE(Screen().CursorHidden()) << "shown for the interpreter";
        ResyncCursor();
        RestoreConsole();
        EXPECT_EQ(sim::Output(), c.output);
        EXPECT_EQ(Picture(), picture);
        EXPECT_EQ(Screen().scrolls, 0);
        EXPECT_EQ(Screen().modeSets, 0);
        EXPECT_EQ(Screen().mode, c.mode);
        EXPECT_EQ(Screen().cursorRow, c.row - 1);
        EXPECT_EQ(Screen().cursorColumn, c.column - 1);
        EXPECT_EQ(Screen().cursorShape, 0x0D0E);
    }
}

// The switch to text hangs on the first screen operation, and redirected printing makes none, so
// the picture in the graphics mode survives the whole run.
TEST_F(ConsoleTest, AGraphicsModeIsLeftAloneWhenOutputIsRedirected) {
    Display(0x12, 80, 25, 12, 12);
    Screen().graphics = true;
    sim::RedirectOutput(true);
    TakeOver();
    Print(3);
    RestoreConsole();
    EXPECT_EQ(Screen().modeSets, 0);
    EXPECT_EQ(Screen().mode, 0x12);
    EXPECT_EQ(sim::Output(), " 3 \r\n");
}

}  // namespace
