// The host's "interrupts disabled" for real: an ending signal that comes
// while they are disabled waits, and is taken when they are enabled again.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/posix/posix.h"

namespace {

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
            ::testing::KilledBySignal(signal), "^held\n$")
            << "signal " << signal;
    }
}

}  // namespace
