// kav on Windows: "/?", "--help" and "--version" answered and nothing else
// done; "-n" or "--dry-run" the job with the command shown instead of run;
// any other argument a usage error that does nothing (the program takes
// none). Then the console's state and the handlers taken over, and the
// program's own start.

#include "platform/hosted/dry_run.h"
#include "platform/hosted/options.h"
#include "platform/win/win.h"

namespace {

const char Usage[] =
    "Copies the day's batch file over today.bat.\r\n"
    "\r\n"
    "KAV [-n | --dry-run]\r\n"
    "KAV [/? | --help | --version]\r\n"
    "\r\n"
    "Shows the day's number, 0 for Sunday to 6 for Saturday, and has the command\r\n"
    "interpreter (COMSPEC, cmd.exe) copy that day's file, sun.bat to sat.bat,\r\n"
    "over today.bat in the current directory. With NO87 set, floating point is\r\n"
    "done in software. -n, --dry-run: show the day's number and the command,\r\n"
    "run nothing. Return code: 0, or what went wrong (see KAV.TXT).\r\n";

const char Version[] = "kav " KAV_VERSION "\r\n";

void Answer(const char* text, std::size_t length) {
    win::WriteAll(win::StandardHandle(1), text, length);
    ExitProcess(0);
}

}  // namespace

int main(int argc, char** argv) {
    hosted::Options options = hosted::ReadOptions(argc, argv, true);
    if (options.request == hosted::Request::Help) Answer(Usage, sizeof Usage - 1);
    if (options.request == hosted::Request::Version) Answer(Version, sizeof Version - 1);
    if (options.request == hosted::Request::Unknown) {
        hosted::RefuseUnknown(
            [](const char* bytes, std::size_t count) { win::WriteAll(win::StandardHandle(2), bytes, count); },
            options.unknown, "\r\n", Usage, sizeof Usage - 1);
        ExitProcess(hosted::UsageReturnCode);
    }
    if (options.request == hosted::Request::DryRun) hosted::SetDryRun();
    win::KeepConsoleModes();
    win::InstallHandlers();
    entry::StartUp();
}
