#include <chrono>

#include "runtime/conversion.h"
#include "selector/selector.h"
#include "sim_fixture.h"

namespace {

class WeekdayTest : public SimTest {
protected:
    int DayOf(std::uint16_t y, std::uint8_t m, std::uint8_t d) {
        sim::SetDate(y, m, d);
        FillMonthKeyTable();
        DateFields f = ReadDateFields();
        return ToInt32(DayIndexOf(f));
    }
};

TEST_F(WeekdayTest, CalendarWeekdayOfKnownDates) {
    struct Case {
        std::uint16_t y;
        std::uint8_t m, d;
        int day;
    } cases[] = {
        {1995, 3, 15, 3},   // Wednesday, as the plain formula also gives
        {1996, 1, 1, 1},    // Monday: the plain formula is a day late in a leap year's January
        {1996, 3, 1, 5},    // Friday
        {2000, 1, 1, 6},    // Saturday: the plain formula gives 1
        {2026, 12, 22, 2},  // Tuesday: the plain formula would copy wed.bat
        {1999, 12, 31, 5}, {1980, 1, 1, 2}, {2099, 12, 31, 4}, {2100, 2, 28, 0}, {2100, 3, 1, 1},
        {2000, 2, 29, 2},  {1900, 2, 28, 3}, {1583, 1, 1, 6},  {9999, 12, 31, 5}, {2024, 2, 29, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(DayOf(c.y, c.m, c.d), c.day) << c.y << "-" << int(c.m) << "-" << int(c.d);
}

TEST_F(WeekdayTest, FieldsComeFromOneReadingOfTheDate) {
    // The date changes between the first request and any later one: every
    // field still comes from the first reading.
    sim::pc.dates = {{1999, 12, 31}, {2000, 1, 1}};
    FillMonthKeyTable();
    DateFields f = ReadDateFields();
    EXPECT_EQ(ToInt32(f.yy), 99);
    EXPECT_EQ(ToInt32(f.mm), 12);
    EXPECT_EQ(ToInt32(f.dd), 31);
    EXPECT_EQ(ToInt32(f.cc), 19);
    EXPECT_EQ(ToInt32(DayIndexOf(f)), 5);
}

TEST_F(WeekdayTest, ReadingTheDateLeavesNoTemporaries) {
    DayOf(2026, 12, 22);
    EXPECT_EQ(LiveTemporaries(), 0);
}

// Every day from the Gregorian calendar's first full year to 9999 against std::chrono.
TEST_F(WeekdayTest, EveryDayAgreesWithChrono) {
    using namespace std::chrono;
    int mismatches = 0;
    for (sys_days day = sys_days{year{1583} / January / 1}; day <= sys_days{year{9999} / December / 31};
         day += days{1}) {
        year_month_day ymd{day};
        int expected = static_cast<int>(weekday{day}.c_encoding());
        int got = DayOf(static_cast<std::uint16_t>(int(ymd.year())), static_cast<std::uint8_t>(unsigned(ymd.month())),
                        static_cast<std::uint8_t>(unsigned(ymd.day())));
        if (got != expected && ++mismatches < 5)
            ADD_FAILURE() << int(ymd.year()) << "-" << unsigned(ymd.month()) << "-" << unsigned(ymd.day()) << ": " << got
                          << " expected " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
