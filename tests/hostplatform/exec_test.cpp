// Load and execute on the host for real: the return code 4Dh gives from the
// child's wait status, the line on standard error when a program cannot be
// started, and a path too long for the host refused whole.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/services.h"

namespace {

namespace fs = std::filesystem;

class HostExecTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kav-exec.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // An interpreter that runs its command through sh, as kavsh is run
        // with "/C command".
        Script("run.sh", "#!/bin/sh\neval \"$2\"\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Script(const std::string& name, const std::string& text) {
        std::string file = dir + "/" + name;
        std::ofstream(file) << text;
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }

    // Runs `interpreter` with the command tail "/C command": the DOS error code.
    std::uint16_t Execute(const std::string& interpreter, const std::string& command) {
        path = interpreter;
        tail[0] = static_cast<std::uint8_t>(3 + command.size());
        std::string text = "/C " + command + "\r";
        std::copy(text.begin(), text.end(), tail + 1);
        dos::ExecParameterBlock block{};
        block.commandTail = dos::FarAddressOf(tail);
        return dos::LoadAndExecute(dos::FarAddressOf(path.c_str()), block);
    }

    std::string dir;
    std::string path;
    std::uint8_t tail[130] = {};
};

TEST_F(HostExecTest, TheReturnCodeIsTheExitStatusOr128PlusTheSignal) {
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"exit 0", 0},
        {"exit 1", 1},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -KILL $$", 128 + SIGKILL},
        {"kill -TERM $$", 128 + SIGTERM},
        {"kill -USR1 $$", 128 + SIGUSR1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(Execute(dir + "/run.sh", c.command), 0);
        dos::ChildEnd end = dos::GetChildReturnCode();
        EXPECT_EQ(end.returnCode, c.code);
        // Read once, as DOS gives it.
        EXPECT_EQ(dos::GetChildReturnCode().returnCode, 0);
    }
}

// A caller that ignores SIGCHLD (the program inherits that) would have the
// child reaped before its status is read.
TEST_F(HostExecTest, TheReturnCodeIsReadAlsoWhenTheCallerIgnoresSigchld) {
    struct sigaction ignore{}, saved;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &saved);
    for (int code : {0, 3}) {
        ASSERT_EQ(Execute(dir + "/run.sh", "exit " + std::to_string(code)), 0);
        EXPECT_EQ(dos::GetChildReturnCode().returnCode, code);
    }
    struct sigaction after;
    sigaction(SIGCHLD, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN) << "the disposition is given back";
    sigaction(SIGCHLD, &saved, nullptr);
}

TEST_F(HostExecTest, AProgramThatCannotStartIsNamedOnStandardErrorWithTheReason) {
    struct Case {
        std::string interpreter;
        std::uint16_t error;
        std::string reason;
    } cases[] = {
        {dir + "/not-there", dos::ErrorFileNotFound, "No such file or directory"},
        {dir + "/run.sh/below", dos::ErrorFileNotFound, "Not a directory"},
        {"", dos::ErrorFileNotFound, "No such file or directory"},
        {dir + "/plain.txt", 5, "Permission denied"},  // no execute bit, for root too
    };
    fs::permissions(Script("plain.txt", "not a program\n"), fs::perms::owner_read | fs::perms::owner_write);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interpreter);
        testing::internal::CaptureStderr();
        std::uint16_t error = Execute(c.interpreter, "exit 0");
        std::string line = testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(dos::GetExtendedError(), c.error);
        EXPECT_EQ(line, "kav: cannot run " + c.interpreter + ": " + c.reason + "\n");
    }
}

// Cut at the host's limit, this path would name a program that leaves a mark.
TEST_F(HostExecTest, APathLongerThanTheHostsLimitIsRefusedWhole) {
    std::string mark = dir + "/ran";
    std::string marker = Script("mark.sh", "#!/bin/sh\necho ran > '" + mark + "'\n");
    const std::string name = marker.substr(dir.size());
    std::string padded = dir;
    while (padded.size() + 2 + name.size() <= PATH_MAX - 1) padded += "/.";
    if (padded.size() + name.size() < PATH_MAX - 1) padded += "/";
    padded += name;
    ASSERT_EQ(padded.size(), static_cast<std::size_t>(PATH_MAX - 1));
    std::string tooLong = padded + std::string(5000 - padded.size(), 'x');
    ASSERT_EQ(Execute(padded, "exit 0"), 0) << "the path at the limit itself runs";
    ASSERT_TRUE(fs::exists(mark));
    fs::remove(mark);

    testing::internal::CaptureStderr();
    std::uint16_t error = Execute(tooLong, "exit 0");
    std::string line = testing::internal::GetCapturedStderr();
    EXPECT_NE(error, 0);
    EXPECT_NE(error, dos::ErrorNotEnoughMemory);
    EXPECT_FALSE(fs::exists(mark)) << "a program was run";
    EXPECT_EQ(line, "kav: cannot run " + tooLong + ": File name too long\n");
}

}  // namespace
