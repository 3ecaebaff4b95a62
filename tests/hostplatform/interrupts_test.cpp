// The host's "interrupts disabled" for real: an ending signal that comes
// while they are disabled waits, and is taken when they are enabled again.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/posix/posix.h"

namespace {

// qemu-user, which runs the cross builds' tests, reports a signal that dumps
// core (SIGQUIT) on standard error of its own: that line alone may follow.
const std::string QemuReport = "(qemu: uncaught target signal [0-9]+ \\([A-Za-z ]+\\) - (core dumped|no core)\n)?";

TEST(HostInterruptsDeathTest, AnEndingSignalWhileInterruptsAreDisabledIsTakenWhenTheyAreEnabled) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        EXPECT_EXIT(
            {
                posix::InitSignals();
                machine::DisableInterrupts();
                raise(signal);
                std::fputs("held\n", stderr);
                machine::EnableInterrupts();
                std::fputs("not taken\n", stderr);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(signal), "^held\n" + QemuReport + "$")
            << "signal " << signal;
    }
}

}  // namespace
