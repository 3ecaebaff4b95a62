/*
 * Works out today's weekday number, prints it and runs the copy command that puts that day's batch
 * file over today.bat, on variables that start-up has cleared just before.
 */
#include "runtime/command.h"
#include "runtime/console.h"
#include "runtime/end.h"
#include "runtime/program.h"
#include "selector/selector.h"
#include "platform/resident.h"

namespace {

// (Initialised by copy: GCC 12 puts the first of these in writable data when
// it is constructed in place.)
constexpr auto SundayLine = ConstantChars("copy sun.bat today.bat");
constexpr auto MondayLine = ConstantChars("copy mon.bat today.bat");
constexpr auto TuesdayLine = ConstantChars("copy tue.bat today.bat");
constexpr auto WednesdayLine = ConstantChars("copy wed.bat today.bat");
constexpr auto ThursdayLine = ConstantChars("copy thu.bat today.bat");
constexpr auto FridayLine = ConstantChars("copy fri.bat today.bat");
constexpr auto SaturdayLine = ConstantChars("copy sat.bat today.bat");

}  // namespace

// Indexed by DayIndexOf's result, so the order must stay Sunday 0 to Saturday 6.
KAV_PRELUDE_DATA const Text DayCommandTable[7] = {
    SundayLine.text(),   MondayLine.text(), TuesdayLine.text(), WednesdayLine.text(),
    ThursdayLine.text(), FridayLine.text(), SaturdayLine.text(),
};

void ClearProgramVariables() { Variables = SelectorVariables{}; }

KAV_BRIDGE void RunSelector() {
    // The key table is all zero after ClearProgramVariables, so it is filled before DayIndexOf
    // reads it.
    FillMonthKeyTable();
    DateFields date = ReadDateFields();
    // 2 January 2000 sums day 2, century 6 and leap correction 6 to 14, modulo 7 gives 0, Sunday.
    Variables.DayIndex = DayIndexOf(date);
    PrintSingleLine(Variables.DayIndex);
    Variables.Selection = Variables.DayIndex;
    for (int day = 0; day < 7; ++day) {
        if (Equal(Variables.Selection, SingleOf(day))) {
            // Copies only the descriptor: the characters stay in constant data and take no text
            // space.
            Variables.SelectedCommand = DayCommandTable[day];
            RunCommandLine(&Variables.SelectedCommand);
            break;
        }
    }
    CloseFiles(0);
    EndProgram();
}
