// The file a copy is written to, in the target's directory, before it takes
// the target's name.
//
// On Linux it is an unnamed file (O_TMPFILE), its data synced (fdatasync)
// and only then given a name through /proc/self/fd: directly the target's
// when there is none, else
// a ".kavsh-XXXXXX" name renamed over the target by the very next call. A
// copy that fails or is killed, even by SIGKILL or a power loss while the
// data is written, leaves no file behind. Elsewhere, or where the filesystem
// or a missing /proc refuses that, it is a named ".kavsh-XXXXXX" from the
// start, which is removed on failure and by the ending signals; there only
// SIGKILL or a crash can leave one behind.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/linux.h"
#include "shell/kavsh.h"

#if KAV_LINUX_PATHS
#include <sys/random.h>
#endif

namespace kavsh {

namespace {

constexpr char TemporaryPrefix[] = ".kavsh-";
constexpr std::size_t PrefixLength = sizeof TemporaryPrefix - 1;

// Six characters for a name, different from run to run; O_EXCL keeps a
// guessed or repeated name harmless.
void RandomSuffix(char* out) {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    bool have = false;
#if KAV_LINUX_PATHS
    have = getrandom(bytes, sizeof bytes, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bytes);
#endif
    if (!have) {
        // 64 bits on every build: the top byte of a 32-bit long is always 0.
        static std::uint64_t state = 0;
        constexpr std::uint64_t Multiplier = 6364136223846793005u, Increment = 1442695040888963407u;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        state = state * Multiplier + static_cast<std::uint64_t>(now.tv_nsec) +
                static_cast<std::uint64_t>(getpid()) * 2654435761u + Increment;
        for (unsigned char& b : bytes) {
            state = state * Multiplier + Increment;
            b = static_cast<unsigned char>(state >> 56);
        }
    }
    for (int i = 0; i < 6; ++i) out[i] = letters[bytes[i] % (sizeof letters - 1)];
}

// A fresh name in the buffer the signal path reads.
const char* NewTemporaryName() {
    char* name = TemporaryNameBuffer();
    std::memcpy(name, TemporaryPrefix, PrefixLength);
    RandomSuffix(name + PrefixLength);
    name[PrefixLength + 6] = 0;
    return name;
}

bool CreateNamed(Temporary& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        sigset_t saved;
        BlockCleanupSignals(saved);
        const char* name = NewTemporaryName();
        temporary.fd = openat(temporary.directory, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
        int error = errno;
        if (temporary.fd >= 0) {
            temporary.named = true;
            NoteTemporary(temporary.directory);
        }
        RestoreSignalMask(saved);
        if (temporary.fd >= 0) return true;
        if (error != EEXIST) {
            errno = error;
            return false;
        }
    }
    return false;
}

#if KAV_LINUX_PATHS && defined(O_TMPFILE)
// An unnamed file that /proc can link in: true; false with errno set when
// the directory itself refuses (not writable, full), where a named file
// fares no better; otherwise the named file is made.
bool CreateUnnamed(Temporary& temporary, bool& refused) {
    refused = false;
    temporary.fd = openat(temporary.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (temporary.fd >= 0) {
        std::snprintf(temporary.linkPath, sizeof temporary.linkPath, "/proc/self/fd/%d", temporary.fd);
        if (faccessat(AT_FDCWD, temporary.linkPath, F_OK, 0) == 0) return true;
        close(temporary.fd);
        temporary.fd = -1;
        return false;
    }
    refused = errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL;
    return false;
}

// The unnamed file given a name for the rename: false with errno set.
bool LinkUnnamed(Temporary& temporary, const char* name, bool nameExists) {
    if (!nameExists) {
        if (linkat(AT_FDCWD, temporary.linkPath, temporary.directory, name, AT_SYMLINK_FOLLOW) == 0) {
            close(temporary.fd);
            temporary.fd = -1;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    for (int attempt = 0;; ++attempt) {
        const char* temporaryName = NewTemporaryName();
        if (linkat(AT_FDCWD, temporary.linkPath, temporary.directory, temporaryName, AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST || attempt == 100) return false;
    }
    temporary.named = true;
    NoteTemporary(temporary.directory);
    return true;
}
#endif

}  // namespace

bool CreateTemporary(Temporary& temporary, int directory) {
    temporary = Temporary{directory, -1, false, {}};
#if KAV_LINUX_PATHS && defined(O_TMPFILE)
    bool refused;
    if (CreateUnnamed(temporary, refused)) return true;
    if (refused) return false;
#endif
    return CreateNamed(temporary);
}

bool CommitTemporary(Temporary& temporary, const char* name, bool nameExists) {
    sigset_t saved;
    BlockCleanupSignals(saved);
    bool done = false;
#if KAV_LINUX_PATHS && defined(O_TMPFILE)
    if (!temporary.named) {
        if (!LinkUnnamed(temporary, name, nameExists)) {
            int error = errno;
            RestoreSignalMask(saved);
            errno = error;
            return false;
        }
        done = temporary.fd < 0;  // linked in under the target's name directly
    }
#else
    (void)nameExists;
#endif
    if (!done) {
        if (renameat(temporary.directory, TemporaryNameBuffer(), temporary.directory, name) != 0) {
            int error = errno;
            RestoreSignalMask(saved);
            errno = error;
            return false;
        }
        temporary.named = false;
        NoteTemporary(-1);
        // The data is on the disk already; a late error of close has nothing left to lose.
        close(temporary.fd);
        temporary.fd = -1;
    }
    RestoreSignalMask(saved);
    return true;
}

void DiscardTemporary(Temporary& temporary) {
    int error = errno;
    if (temporary.fd >= 0) close(temporary.fd);
    temporary.fd = -1;
    sigset_t saved;
    BlockCleanupSignals(saved);
    if (temporary.named) unlinkat(temporary.directory, TemporaryNameBuffer(), 0);
    temporary.named = false;
    NoteTemporary(-1);
    RestoreSignalMask(saved);
    errno = error;
}

}  // namespace kavsh
