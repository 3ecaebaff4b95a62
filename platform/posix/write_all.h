// write(2) until every byte is out: the one loop that kav's POSIX host and kavsh share.
#pragma once
#include <cstddef>

namespace posix {

// Writes all `count` bytes to `fd`, retrying on EINTR. Gives false, with errno set, when a write
// fails (the rest is then dropped). Async-signal-safe, for the signal path's terminal restore.
bool WriteAll(int fd, const void* data, std::size_t count);

}  // namespace posix
