#include "runtime/command.h"
#include "runtime/console.h"
#include "runtime/end.h"
#include "runtime/program.h"
#include "selector/selector.h"
#include "platform/resident.h"

namespace {

constexpr ConstantChars SundayLine("copy sun.bat today.bat");
constexpr ConstantChars MondayLine("copy mon.bat today.bat");
constexpr ConstantChars TuesdayLine("copy tue.bat today.bat");
constexpr ConstantChars WednesdayLine("copy wed.bat today.bat");
constexpr ConstantChars ThursdayLine("copy thu.bat today.bat");
constexpr ConstantChars FridayLine("copy fri.bat today.bat");
constexpr ConstantChars SaturdayLine("copy sat.bat today.bat");

}  // namespace

KAV_PRELUDE_DATA const Text DayCommandTable[7] = {
    SundayLine.text(),   MondayLine.text(), TuesdayLine.text(), WednesdayLine.text(),
    ThursdayLine.text(), FridayLine.text(), SaturdayLine.text(),
};

void ClearProgramVariables() { Variables = SelectorVariables{}; }

KAV_BRIDGE void RunSelector() {
    FillMonthKeyTable();
    DateFields date = ReadDateFields();
    Variables.DayIndex = DayIndexOf(date);
    PrintSingleLine(Variables.DayIndex);
    Variables.Selection = Variables.DayIndex;
    for (int day = 0; day < 7; ++day) {
        if (Equal(Variables.Selection, SingleOf(day))) {
            Variables.SelectedCommand = DayCommandTable[day];
            RunCommandLine(&Variables.SelectedCommand);
            break;
        }
    }
    CloseFiles(0);
    EndProgram();
}
