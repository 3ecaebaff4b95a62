// kav on a POSIX host: "--help" and "--version" answered and nothing else
// done; otherwise the signal dispositions taken over, then the program's own
// start. Any other argument is ignored: the program takes none.
#include <cstring>

#include "platform/posix/host.h"

namespace {

const char Usage[] =
    "Usage: kav\n"
    "       kav --help | --version\n"
    "\n"
    "Prints the day's number (0 Sunday to 6 Saturday) and has the command\n"
    "interpreter named by COMSPEC (the kavsh beside kav when it is unset) copy\n"
    "that day's file, sun.bat to sat.bat, over today.bat in the current\n"
    "directory. With NO87 set, floating point is done in software.\n"
    "Return code: 0, or what went wrong (see kav(1)).\n";

const char Version[] = "kav " KAV_VERSION "\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            host::WriteAll(1, Usage, sizeof Usage - 1);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            host::WriteAll(1, Version, sizeof Version - 1);
            return 0;
        }
    }
    host::InitSignals();
    entry::StartUp();
}
