// kav on Windows: the console's state and the handlers taken over, then
// the program's own start.
#include "platform/win/win.h"

int main() {
    win::KeepConsole();
    win::InstallHandlers();
    entry::StartUp();
}
