// kav on a POSIX host: "--help" ("-h") and "--version" answered and nothing else
// done; "-n" or "--dry-run" the job with the command shown instead of run;
// any other argument a usage error that does nothing (the program takes
// none). Then the signal dispositions taken over and the program's own start.
#include "platform/hosted/dry_run.h"
#include "platform/hosted/options.h"
#include "platform/posix/posix.h"

namespace {

const char Usage[] =
    "Usage: kav [-n | --dry-run]\n"
    "       kav -h | --help | --version\n"
    "\n"
    "Prints the day's number (0 Sunday to 6 Saturday) and has the command\n"
    "interpreter named by COMSPEC (the kavsh beside kav when it is unset) copy\n"
    "that day's file, sun.bat to sat.bat, over today.bat in the current\n"
    "directory. With NO87 set, floating point is done in software.\n"
    "-n, --dry-run: print the day's number and the command, run nothing, and\n"
    "check the seven day files (1 when today's cannot be copied).\n"
    "Return code: 0, or what went wrong (see kav(1)).\n";

const char Version[] = "kav " KAV_VERSION "\n";

}  // namespace

int main(int argc, char** argv) {
    hosted::Options options = hosted::ReadOptions(argc, argv, false);
    switch (options.request) {
    case hosted::Request::Help: posix::WriteAll(1, Usage, sizeof Usage - 1); return 0;
    case hosted::Request::Version: posix::WriteAll(1, Version, sizeof Version - 1); return 0;
    case hosted::Request::Unknown:
        hosted::RefuseUnknown([](const char* bytes, std::size_t count) { posix::WriteAll(2, bytes, count); },
                              options.unknown, "\n", Usage, sizeof Usage - 1);
        return hosted::UsageReturnCode;
    case hosted::Request::DryRun: hosted::SetDryRun(); break;
    case hosted::Request::Job: break;
    }
    posix::NoteProgramName(argc > 0 ? argv[0] : nullptr);
    posix::InitSignals();
    entry::StartUp();
}
