// RETCODE N: ends at once with return code N (0 to 255), for the tests of
// what the shell does with return codes.
#include "tests/dos/helper.h"

using namespace helper;

void entry::StartUp() {
    Arguments args = ReadArguments();
    Exit(static_cast<std::uint8_t>(args.count ? ParseNumber(args.word[0]) : 0));
}
