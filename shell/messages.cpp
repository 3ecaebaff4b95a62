// kavsh's messages: each one line on standard output, as COMMAND.COM writes them.
#include <cstring>

#include "platform/posix/write_all.h"
#include "shell/kavsh.h"

namespace kavsh {

void Say(const std::string& line) {
    std::string out = line + '\n';
    posix::WriteAll(1, out.data(), out.size());
}

std::string Reason(int error) { return std::strerror(error); }

}  // namespace kavsh
