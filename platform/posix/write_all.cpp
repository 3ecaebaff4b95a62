/*
 * Repeats write(2) from where a partial write left off, until nothing remains or one fails.
 */
#include "platform/posix/write_all.h"

#include <cerrno>

#include <unistd.h>

namespace posix {

bool WriteAll(int fd, const void* data, std::size_t count) {
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = write(fd, p, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // A write of 0 sets no errno, and retrying it could loop forever.
            errno = EIO;
            return false;
        }
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace posix
