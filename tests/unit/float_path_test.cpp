/*
 * Runs the whole program on the simulated machine with and without a coprocessor, and checks that
 * the hardware and software float paths give the same output and run the same command. Job resets
 * the machine, applies the fixture's equipment word and environment, runs the program and returns
 * both results, so a test changes those fields before calling it. Log and counters live in sim::pc
 * and describe the latest run.
 */
#include <algorithm>

#include "runtime/number/numbers.h"
#include "sim_fixture.h"

namespace {

class FloatPathTest : public SimTest {
protected:
    // The whole job on `date`: the bytes it writes and the command it runs.
    std::string Job(std::uint16_t y, std::uint8_t m, std::uint8_t d, std::string* command) {
        sim::Reset();
        sim::FillVectors();
        sim::pc.equipment = equipment;
        sim::SetEnvironment(environment);
        sim::RedirectOutput(true);
        sim::SetDate(y, m, d);
        EXPECT_EQ(sim::RunProgram(), 0);
        // at(0) throws when the program ran no child, which fails the test. Cutting four
        // characters from the front of the tail and one from its end leaves the bare command, such
        // as "copy tue.bat today.bat".
        const sim::Child& child = sim::pc.children.at(0);
        *command = std::string(child.tail.begin() + 4, child.tail.end() - 1);
        return sim::Output();
    }
    std::uint16_t equipment = 0x0022;
    std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM"};
};

TEST_F(FloatPathTest, NoCoprocessorTakesTheSoftwarePathWithTheSameResult) {
    std::string hwCommand, swCommand;
    std::string hw = Job(2026, 12, 22, &hwCommand);
    EXPECT_EQ(ActiveFloatPath, FloatPath::Hardware);
    // Function 25h sets an interrupt vector, here 02h. The lambda reads the log when called, so
    // the later call judges the second run alone.
    auto hooksCoprocessorFault = [] {
        return std::count(sim::pc.log.begin(), sim::pc.log.end(), "25 02") > 0;
    };
    EXPECT_TRUE(hooksCoprocessorFault());
    EXPECT_EQ(sim::pc.vectors[2], MakeFar(0xF000, 8)) << "vector 02h is given back at the end";
    equipment = 0x0020;  // no coprocessor
    std::string sw = Job(2026, 12, 22, &swCommand);
    EXPECT_EQ(ActiveFloatPath, FloatPath::Software);
    EXPECT_FALSE(hooksCoprocessorFault()) << "no coprocessor, no coprocessor fault vector";
    EXPECT_EQ(sw, hw);
    EXPECT_EQ(swCommand, hwCommand);
    EXPECT_EQ(sw, " 2 \r\n");
    EXPECT_EQ(swCommand, "copy tue.bat today.bat");
}

// A wrong DIP switch on an XT: the equipment word claims a coprocessor that
// is not there. Used blindly, every comparison would be false and no day
// would match; the probe finds none and the software path does the job.
TEST_F(FloatPathTest, ACoprocessorClaimedButNotFoundTakesTheSoftwarePath) {
    std::string command;
    // Written out instead of calling Job, because coprocessorAnswers has to change between the
    // reset and the run. The equipment word stays as the reset leaves it.
    sim::Reset();
    sim::FillVectors();
    sim::pc.coprocessorAnswers = false;
    sim::RedirectOutput(true);
    sim::SetDate(2026, 12, 22);
    sim::SetEnvironment(environment);
    EXPECT_EQ(sim::RunProgram(), 0);
    EXPECT_EQ(ActiveFloatPath, FloatPath::Software);
    EXPECT_EQ(sim::Output(), " 2 \r\n");
    ASSERT_EQ(sim::pc.children.size(), 1u);
    const sim::Child& child = sim::pc.children.at(0);
    EXPECT_EQ(std::string(child.tail.begin() + 4, child.tail.end() - 1), "copy tue.bat today.bat");
    EXPECT_GE(sim::pc.floatProbes, 1) << "the claim is checked";
    EXPECT_EQ(sim::pc.floatWithoutCoprocessor, 0) << "nothing but the probe reaches the missing unit";
    EXPECT_EQ(sim::pc.floatResets, 0);
    EXPECT_EQ(std::count(sim::pc.log.begin(), sim::pc.log.end(), "25 02"), 0) << "no coprocessor fault vector";
}

TEST_F(FloatPathTest, NoCoprocessorInTheEquipmentWordIsNeverProbed) {
    std::string command;
    equipment = 0x0020;
    Job(2026, 12, 22, &command);
    EXPECT_EQ(sim::pc.floatProbes, 0);
    EXPECT_EQ(sim::pc.floatWithoutCoprocessor, 0);
}

TEST_F(FloatPathTest, No87SelectsTheSoftwarePathEvenWithACoprocessor) {
    std::string command;
    // The equipment word still reports a coprocessor, so the variable alone forces the software
    // path. Its value is also printed before and after the day number.
    environment.push_back("NO87=soft");
    std::string out = Job(1996, 1, 1, &command);
    EXPECT_EQ(ActiveFloatPath, FloatPath::Software);
    EXPECT_EQ(out, "soft\r\n 1 \r\nsoft\r\n");
    EXPECT_EQ(command, "copy mon.bat today.bat");
}

TEST_F(FloatPathTest, BothPathsAgreeOnEveryDayOfFourCenturies) {
    // A sample across 400 years (the calendar's whole cycle): every 13th day.
    for (int n = 0; n < 146097; n += 13) {
        // d starts as a day count from 1 January 1900 and loses one month length per round. For n
        // = 65, 66 - 31 = 35 and 35 - 28 = 7, giving 7 March. Steps of 13 days shift the weekday
        // by one each time, so all seven come up.
        int y = 1900, m = 1, d = 1 + n;
        auto leap = [](int yy) { return yy % 4 == 0 && (yy % 100 != 0 || yy % 400 == 0); };
        for (;;) {
            int len = m == 2 ? (leap(y) ? 29 : 28) : (m == 4 || m == 6 || m == 9 || m == 11) ? 30 : 31;
            if (d <= len) break;
            d -= len;
            if (++m > 12) m = 1, ++y;
        }
        std::string hwc, swc;
        equipment = 0x0022;
        std::string hw = Job(static_cast<std::uint16_t>(y), static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d), &hwc);
        equipment = 0x0020;
        std::string sw = Job(static_cast<std::uint16_t>(y), static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d), &swc);
        ASSERT_EQ(sw, hw) << y << "-" << m << "-" << d;
        ASSERT_EQ(swc, hwc) << y << "-" << m << "-" << d;
    }
}

}  // namespace
