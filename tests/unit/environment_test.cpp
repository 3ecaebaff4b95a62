// The environment lookup on blocks a corrupt parent can leave: no closing
// empty entry, an entry cut off by the end of the segment, read both as DOS
// reads its segment (offsets wrapping at 64 KB) and as a host's block.
#include <string>
#include <vector>

#include "platform/hosted/hosted.h"
#include "runtime/command.h"
#include "runtime/environment.h"
#include "sim_fixture.h"

namespace {

class EnvironmentTest : public SimTest {};

constexpr std::size_t Segment = 0x10000;

// `entries`, each with its zero, then filler entries "F=xxx" up to `size`
// bytes; the last byte is `last` (0: the filler's zero ends there).
std::vector<std::uint8_t> Block(const std::vector<std::string>& entries, std::size_t size, char lastByte) {
    std::vector<std::uint8_t> block;
    for (const std::string& e : entries) {
        block.insert(block.end(), e.begin(), e.end());
        block.push_back(0);
    }
    while (block.size() < size) {
        block.push_back('F');
        block.push_back('=');
        for (int i = 0; i < 90 && block.size() < size; ++i) block.push_back('x');
        if (block.size() < size) block.push_back(0);
    }
    block.resize(size);
    block[size - 1] = static_cast<std::uint8_t>(lastByte);
    // Never two zeros in a row, across the wrap too: no empty entry anywhere.
    for (std::size_t i = 1; i < size; ++i)
        if (block[i] == 0 && block[i - 1] == 0) block[i] = 'x';
    if (block[0] == 0) block[0] = 'x';
    return block;
}

std::string Found(const char* key, std::uint16_t length) {
    EnvironmentOffset value = FindEnvironmentValue(key, length);
    if (value == NoEnvironmentEntry) return "<none>";
    std::string s;
    for (std::uint8_t c; (c = dos::EnvironmentByte(value)) != 0; ++value) s += static_cast<char>(c);
    return s;
}

TEST_F(EnvironmentTest, AnUnclosedBlockEndsAtItsRoom) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> block;
        bool segment;
        const char* comspec;
        const char* no87;
    };
    std::vector<std::uint8_t> cutComspec = Block({}, Segment - 12, 'x');
    for (char c : std::string("COMSPEC=A:\\X")) cutComspec.push_back(static_cast<std::uint8_t>(c));
    std::vector<std::uint8_t> hostCut = Block({"COMSPEC=C:\\SH.COM"}, 300, 'x');
    for (char c : std::string("NO87=cut")) hostCut.push_back(static_cast<std::uint8_t>(c));
    const Case cases[] = {
        {"a full segment of entries, none empty, no key", Block({}, Segment, 'x'), true, "<none>", "<none>"},
        {"a full segment whose last entry ends on its last byte",
         Block({"PATH=C:\\", "COMSPEC=C:\\COMMAND.COM"}, Segment, 0), true, "C:\\COMMAND.COM", "<none>"},
        {"a key in the entry the segment's end cuts off", cutComspec, true, "<none>", "<none>"},
        {"the key after an unclosed full segment's first entries",
         Block({"NO87=yes", "COMSPEC=D:\\4DOS.COM"}, Segment, 'x'), true, "D:\\4DOS.COM", "yes"},
        {"a host's block that ends inside its last entry", hostCut, false, "C:\\SH.COM", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::pc.environment = c.block;
        sim::pc.environmentSegment = c.segment;
        EXPECT_EQ(Found("COMSPEC=", 8), c.comspec);
        EXPECT_EQ(Found("NO87=", 5), c.no87);
    }
}

// An interpreter that cannot be found is the default one, in the root.
TEST_F(EnvironmentTest, AnUnclosedSegmentWithoutComspecGivesTheDefaultInterpreter) {
    sim::pc.environment = Block({}, Segment, 'x');
    sim::pc.environmentSegment = true;
    FarPointer interpreter = FindInterpreter();
    std::size_t room = 0;
    const std::uint8_t* path = hosted::Resolve(interpreter, room);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(path)), "\\COMMAND.COM");
}

}  // namespace
