#include "runtime/command.h"
#include "runtime/console.h"
#include "runtime/startup.h"
#include "selector/selector.h"

const Text DayCommandTable[7] = {
    ConstantText("copy sun.bat today.bat"), ConstantText("copy mon.bat today.bat"),
    ConstantText("copy tue.bat today.bat"), ConstantText("copy wed.bat today.bat"),
    ConstantText("copy thu.bat today.bat"), ConstantText("copy fri.bat today.bat"),
    ConstantText("copy sat.bat today.bat"),
};

namespace {

Single DayIndex;
Single Selection;
Text SelectedCommand;

}  // namespace

void ClearProgramVariables() {
    for (Single& key : MonthKeyTable) key = Single{0};
    DayIndex = Single{0};
    Selection = Single{0};
    SelectedCommand = Text{};
    DateOfToday = Text{};
}

void RunSelector() {
    FillMonthKeyTable();
    DateFields date = ReadDateFields();
    DayIndex = DayIndexOf(date);
    PrintSingleLine(DayIndex);
    Selection = DayIndex;
    for (int day = 0; day < 7; ++day) {
        if (Equal(Selection, SingleOf(day))) {
            SelectedCommand = DayCommandTable[day];
            RunCommandLine(&SelectedCommand);
            break;
        }
    }
    CloseFiles(0);
    EndProgram();
}
