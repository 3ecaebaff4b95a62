// The daily batch selector: today's weekday and the day's copy command.
#pragma once
#include "runtime/number/numbers.h"
#include "runtime/text.h"

// The date fields, read from one reading of the date.
struct DateFields {
    Single yy;  // the last two digits of the year
    Single mm;  // the month, 1 to 12
    Single dd;  // the day of the month
    Single cc;  // the first two digits of the year
};

// The program's variables, every one of them in this one object: start-up
// clears it whole (ClearProgramVariables), so a variable added here is
// cleared with the rest.
struct SelectorVariables {
    Single MonthKeyTable[12];
    // The date as read once this run: every field comes from this one text,
    // so a run across midnight never mixes two dates.
    Text DateOfToday;
    Single DayIndex;
    Single Selection;
    Text SelectedCommand;
};
extern SelectorVariables Variables;
extern const Text DayCommandTable[7];

void FillMonthKeyTable();
DateFields ReadDateFields();
// The calendar weekday, 0 Sunday to 6 Saturday.
Single DayIndexOf(const DateFields& date);
