// The screen inside a hosted display's window: the size a BIOS reports, the
// rows it takes in a window taller than that, a service's cells cut to it.
#include <gtest/gtest.h>

#include "platform/hosted/display.h"

namespace {

// Both limits work on each dimension by itself: 1000 by 2 becomes 255 by 2, and zero or negative
// sizes become 2. The result always fits a byte.
TEST(ScreenTest, ReportedSizeIsTwoTo255) {
    struct Case {
        int rows, columns;
        unsigned reportedRows, reportedColumns;
    } cases[] = {
        {25, 80, 25, 80}, {1, 1, 2, 2}, {0, -3, 2, 2}, {255, 255, 255, 255}, {256, 300, 255, 255}, {1000, 2, 255, 2},
    };
    for (const Case& c : cases) {
        hosted::Size s = hosted::Reported(c.rows, c.columns);
        EXPECT_EQ(s.rows, c.reportedRows) << c.rows << "x" << c.columns;
        EXPECT_EQ(s.columns, c.reportedColumns) << c.rows << "x" << c.columns;
    }
}

// The bottom 255 rows when the cursor is among them, else the top ones.
TEST(ScreenTest, TallWindowTakesTheRowsOfTheCursor) {
    // With 300 rows the bottom 255 begin at row 300 - 255 = 45. A cursor on row 44 lies above them
    // and gives top 0, while row 45 gives 45. Positions outside the window follow the same rule:
    // -1 gives 0 and 400 gives 45.
    struct Case {
        unsigned rows;
        int cursorRow;
        unsigned top;
    } cases[] = {
        {25, 24, 0},    {255, 254, 0},  {256, 0, 0},    {256, 1, 1},  {256, 255, 1},
        {300, 44, 0},   {300, 45, 45},  {300, 299, 45}, {300, -1, 0}, {300, 400, 45},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hosted::ScreenTop(c.rows, c.cursorRow), c.top) << c.rows << " rows, cursor on " << c.cursorRow;
}

TEST(ScreenTest, ScrollWindowIsCutToTheScreen) {
    struct Case {
        std::uint8_t top, left, bottom, right;
        bool kept;
        std::uint8_t keptBottom, keptRight;
    } cases[] = {
        {0, 0, 24, 79, true, 24, 79},     {0, 0, 255, 255, true, 24, 79}, {3, 5, 3, 5, true, 3, 5},
        {24, 0, 30, 79, true, 24, 79},    {25, 0, 30, 79, false, 0, 0},   {5, 0, 4, 79, false, 0, 0},
        {0, 10, 24, 9, false, 0, 0},
    };
    for (const Case& c : cases) {
        // ClipWindow cuts these two in place, so it works on copies and the table stays whole for
        // the messages.
        std::uint8_t bottom = c.bottom, right = c.right;
        bool kept = hosted::ClipWindow({25, 80}, c.top, c.left, bottom, right);
        EXPECT_EQ(kept, c.kept) << +c.top << "," << +c.left << "-" << +c.bottom << "," << +c.right;
        // The cut edges are compared when the window is kept; for a refused one the table's zeros
        // mean nothing.
        if (kept && c.kept) {
            EXPECT_EQ(bottom, c.keptBottom);
            EXPECT_EQ(right, c.keptRight);
        }
    }
}

TEST(ScreenTest, CellsAreCutAtTheRowsEnd) {
    struct Case {
        std::uint8_t row, column;
        std::uint16_t count;
        bool kept;
        // A kept count is at most 80 minus the column, so 65535 cells from column 40 become 40. A
        // start outside the screen is refused and leaves the count as it was.
        std::uint16_t keptCount;
    } cases[] = {
        {0, 0, 80, true, 80}, {0, 0, 81, true, 80}, {24, 79, 5, true, 1}, {10, 70, 0, true, 0},
        {25, 0, 1, false, 1}, {0, 80, 1, false, 1}, {3, 40, 65535, true, 40},
    };
    for (const Case& c : cases) {
        std::uint16_t count = c.count;
        EXPECT_EQ(hosted::ClipCells({25, 80}, c.row, c.column, count), c.kept) << +c.row << "," << +c.column;
        EXPECT_EQ(count, c.keptCount) << +c.row << "," << +c.column << " count " << c.count;
    }
}

}  // namespace
