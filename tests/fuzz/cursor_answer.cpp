// The cursor-position answer on any bytes, against a regular expression of
// its form: ESC [ row ; column R, each number of one to five digits and at
// least 1; anything else is not an answer and sets nothing.
//
// The question's file is linked alone: the terminal services it calls
// beside the parse are the seam below, which ends the run if ever called.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/posix/display.h"
#include "platform/posix/posix.h"
#include "tests/fuzz/fuzz.h"

namespace {
[[noreturn]] void NotHere(const char* service) {
    fuzz::Mismatch(__FILE__, __LINE__, std::string("the answer's parse called ") + service);
}
}  // namespace

namespace posix {
bool Foreground(int) { NotHere("Foreground"); }
bool EnterRawMode(int, Mode) { NotHere("EnterRawMode"); }
void LeaveRawMode() { NotHere("LeaveRawMode"); }
unsigned Stops() { NotHere("Stops"); }
}  // namespace posix
namespace display {
void WriteWhole(int, const char*, std::size_t) { NotHere("WriteWhole"); }
void NoteMeasuredSize(unsigned, unsigned) { NotHere("NoteMeasuredSize"); }
}  // namespace display

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> line(data, data + size);  // exactly as long: an overread shows
    static const std::regex answer("\x1b\\[([0-9]{1,5});([0-9]{1,5})R");
    std::string text(line.begin(), line.end());
    std::smatch m;
    bool want = std::regex_match(text, m, answer) && std::stoul(m[1]) >= 1 && std::stoul(m[2]) >= 1;
    unsigned row = 12345678, column = 87654321;
    bool got = display::ParseCursorAnswer(line.data(), static_cast<long>(line.size()), row, column);
    std::string what = fuzz::Quoted(data, size);
    FUZZ_EXPECT(got == want, what + (got ? " is taken as an answer" : " is not taken as an answer"));
    if (want) {
        FUZZ_EXPECT(row == std::stoul(m[1]) && column == std::stoul(m[2]),
                    what + " gives row " + std::to_string(row) + ", column " + std::to_string(column));
    } else {
        FUZZ_EXPECT(row == 12345678 && column == 87654321, what + ": not an answer, yet the position was set");
    }
    return 0;
}
