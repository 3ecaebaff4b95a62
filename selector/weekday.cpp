#include "runtime/conversion.h"
#include "runtime/date.h"
#include "selector/selector.h"
#include "platform/resident.h"

SelectorVariables Variables;

KAV_PRELUDE void FillMonthKeyTable() {
    constexpr std::int32_t keys[12] = {0, 3, 3, 6, 1, 4, 6, 2, 5, 0, 3, 5};
    for (int i = 0; i < 12; ++i) Variables.MonthKeyTable[i] = SingleOf(keys[i]);
}

KAV_PRELUDE DateFields ReadDateFields() {
    AssignText(&Variables.DateOfToday, GetDateText());
    DateFields date;
    date.yy = ToSingle(TextToNumber(RightText(&Variables.DateOfToday, 2)));
    date.mm = ToSingle(TextToNumber(LeftText(&Variables.DateOfToday, 2)));
    date.dd = ToSingle(TextToNumber(MidText(&Variables.DateOfToday, 4, 2)));
    date.cc = ToSingle(TextToNumber(MidText(&Variables.DateOfToday, 7, 2)));
    return date;
}

// The month's key, the year within its century and its quarter, the day, and
// two terms for the Gregorian calendar: the century's own offset and one day
// back in January and February of a leap year.
KAV_PRELUDE Single DayIndexOf(const DateFields& date) {
    Single key = SingleOf(0);
    for (int month = 1; month <= 12; ++month) {
        if (Equal(date.mm, SingleOf(month))) {
            key = Variables.MonthKeyTable[month - 1];
            break;
        }
    }
    std::int32_t yy = ToInt32(date.yy);
    std::int32_t cc = ToInt32(date.cc);
    std::int32_t quarter = yy / 4;
    // Centuries repeat every 400 years: 19xx 0, 20xx 6, 21xx 4, 22xx 2.
    std::int32_t century = 2 * (3 - cc % 4);
    bool leapYear = yy != 0 ? yy % 4 == 0 : cc % 4 == 0;
    bool earlyInYear = Equal(date.mm, SingleOf(1)) || Equal(date.mm, SingleOf(2));
    std::int32_t leapCorrection = leapYear && earlyInYear ? 6 : 0;  // one day back, modulo 7

    Single sum = Add(date.yy, ToSingle(quarter));
    sum = Add(sum, date.dd);
    sum = Add(sum, key);
    sum = Add(sum, ToSingle(century));
    sum = Add(sum, ToSingle(leapCorrection));
    return ToSingle(ToInt32(sum) % 7);
}
