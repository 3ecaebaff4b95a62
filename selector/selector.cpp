#include "runtime/command.h"
#include "runtime/console.h"
#include "runtime/end.h"
#include "runtime/startup.h"
#include "selector/selector.h"

namespace {

constexpr ConstantChars SundayLine("copy sun.bat today.bat");
constexpr ConstantChars MondayLine("copy mon.bat today.bat");
constexpr ConstantChars TuesdayLine("copy tue.bat today.bat");
constexpr ConstantChars WednesdayLine("copy wed.bat today.bat");
constexpr ConstantChars ThursdayLine("copy thu.bat today.bat");
constexpr ConstantChars FridayLine("copy fri.bat today.bat");
constexpr ConstantChars SaturdayLine("copy sat.bat today.bat");

}  // namespace

const Text DayCommandTable[7] = {
    SundayLine.text(),   MondayLine.text(), TuesdayLine.text(), WednesdayLine.text(),
    ThursdayLine.text(), FridayLine.text(), SaturdayLine.text(),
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
