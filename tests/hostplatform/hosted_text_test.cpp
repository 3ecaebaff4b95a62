// What the hosted builds read from the process and show of it: the
// environment block built from the process environment (an empty entry
// skipped, never an early end), and an argument's bytes shown harmlessly
// within the room given (no escape cut, nothing written past it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/hosted/hosted.h"
#include "platform/hosted/options.h"

extern char** environ;

namespace {

// The block's entries up to the empty one that closes it; "(no end)" when
// the block holds none.
std::vector<std::string> Entries(const hosted::Block& block) {
    std::vector<std::string> entries;
    std::size_t at = 0;
    while (at < block.size && block.bytes[at] != 0) {
        std::string entry;
        while (at < block.size && block.bytes[at] != 0) entry += static_cast<char>(block.bytes[at++]);
        if (at == block.size) return {"(no end)"};
        entries.push_back(entry);
        ++at;
    }
    if (at + 1 != block.size) entries.push_back("(size " + std::to_string(block.size) + ", end at " + std::to_string(at) + ")");
    return entries;
}

// The block is built once per process: each environment in a child of its own
// (forked, never built in this parent; a new program could not run under an
// emulator).
TEST(HostedEnvironmentTest, EmptyEntriesAreSkippedAndWhatFollowsThemIsKept) {
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        std::vector<const char*> environment;
        std::vector<std::string> block;
    } cases[] = {
        {{"", "COMSPEC=/bin/kavsh"}, {"COMSPEC=/bin/kavsh"}},
        {{"PATH=/bin", "", "", "COMSPEC=/bin/kavsh", "", "NO87=x"}, {"PATH=/bin", "COMSPEC=/bin/kavsh", "NO87=x"}},
        {{""}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<char*> environment;
        for (const char* e : c.environment) environment.push_back(const_cast<char*>(e));
        environment.push_back(nullptr);
        std::string want;
        for (const std::string& e : c.block) want += e + ";";
        SCOPED_TRACE(want);
        EXPECT_EXIT(
            {
                environ = environment.data();
                std::string got;
                for (const std::string& e : Entries(hosted::EnvironmentBlock())) got += e + ";";
                if (got != want) {
                    fprintf(stderr, "block %s", got.c_str());
                    _exit(1);
                }
                _exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(HostedTextTest, ControlBytesAreEscapedWithinTheRoomAndNoEscapeIsCut) {
    struct Case {
        std::string text;
        std::size_t room;
        std::string shown;
    } cases[] = {
        {"abc", 10, "abc"},
        {"abc", 2, "ab"},
        {"", 4, ""},
        {"\x1b", 0, ""},
        {"\x01\x02\x03", 10, "\\x01\\x02"},
        {"ab\x1b", 5, "ab"},
        {"ab\x1b", 6, "ab\\x1B"},
        {std::string("\x00\x1f\x7f", 3), 12, "\\x00\\x1F\\x7F"},
        {"\x80\x9f\xa0", 12, "\\x80\\x9F\xa0"},
        {"\xc2\x85z", 12, "\\xC2\\x85z"},  // U+0085 in UTF-8
        {"\xc3\xa9\xc2\xa0", 12, "\xc3\xa9\xc2\xa0"},  // é and U+00A0: not controls
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        std::string out(c.room + 8, '#');
        std::size_t n = hosted::Harmless(c.text.data(), c.text.size(), out.data(), c.room);
        EXPECT_EQ(out.substr(0, n), c.shown);
        EXPECT_EQ(out.substr(c.room), std::string(8, '#')) << "written past the room";
    }
}

// The refusal of an argument longer than its 256-byte buffer can show, full
// of control bytes and one byte out of step with their escapes: whole
// escapes up to the buffer's end, then the quote, the line end and the usage.
TEST(HostedTextTest, ALongArgumentOfControlBytesIsShownWithinItsBuffer) {
    std::string argument = "a" + std::string(300, '\x01');
    std::string written;
    auto write = [&written](const char* bytes, std::size_t count) { written.append(bytes, count); };
    hosted::RefuseUnknown(write, argument.c_str(), "\n", "Usage\n", 6);
    std::string shown = "a";
    while (shown.size() + 4 <= 256) shown += "\\x01";
    EXPECT_EQ(written, "kav: unknown option '" + shown + "'\nUsage\n");
}

}  // namespace
