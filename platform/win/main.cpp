// kav on Windows: "/?", "--help" and "--version" answered and nothing else
// done; otherwise the console's state and the handlers taken over, then the
// program's own start. Any other argument is ignored: the program takes none.
#include <cstring>

#include "platform/win/win.h"

namespace {

const char Usage[] =
    "Copies the day's batch file over today.bat.\r\n"
    "\r\n"
    "KAV [/? | --help | --version]\r\n"
    "\r\n"
    "Shows the day's number, 0 for Sunday to 6 for Saturday, and has the command\r\n"
    "interpreter (COMSPEC, cmd.exe) copy that day's file, sun.bat to sat.bat,\r\n"
    "over today.bat in the current directory. With NO87 set, floating point is\r\n"
    "done in software. Return code: 0, or what went wrong (see KAV.TXT).\r\n";

const char Version[] = "kav " KAV_VERSION "\r\n";

void Answer(const char* text, std::size_t length) {
    win::WriteAll(win::StandardHandle(1), text, length);
    ExitProcess(0);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "/?") == 0 || std::strcmp(argv[i], "--help") == 0) Answer(Usage, sizeof Usage - 1);
        if (std::strcmp(argv[i], "--version") == 0) Answer(Version, sizeof Version - 1);
    }
    win::KeepConsoleModes();
    win::InstallHandlers();
    entry::StartUp();
}
