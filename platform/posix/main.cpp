// kav on a POSIX host: the signal dispositions taken over, then the
// program's own start.
#include "platform/posix/host.h"

int main() {
    host::InitSignals();
    entry::StartUp();
}
