// copy SOURCE TARGET: SOURCE's bytes over TARGET, which is replaced whole.
//
// A name that no file has exactly matches a file whose last component differs only in ASCII letter
// case, as on DOS ("sun.bat" finds "SUN.BAT"; of several such files the byte-wise smallest name is
// taken); a new TARGET keeps the name as written.
// Only a regular file is copied. SOURCE is looked at before it is opened, and again once it is open
// (without blocking and without becoming the controlling terminal, in case it was swapped in
// between): a FIFO, a device (also through a link, like /dev/zero), a socket or a directory is
// refused at once, so that nothing waits on it or fills the disk from it.
// A TARGET that is a symbolic link, dangling or not, is not followed: the name in the directory is
// replaced by a regular file and the file the link names is left alone.
// TARGET is replaced atomically, working on one descriptor of TARGET's directory throughout, so that
// renaming or swapping the directory's path during the copy cannot send it elsewhere; the bytes go
// to a temporary there (temporary.cpp), synced before it takes the name.
// The new TARGET belongs to the user running kavsh (it is never given to the old TARGET's owner);
// its access is access.cpp's; on a file system that keeps no modes it has what the mount gives. A read-only TARGET (no write bit at all, or not writable by this user) is
// refused, as DOS refuses to overwrite a file with the read-only attribute.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/write_all.h"
#include "shell/kavsh.h"

namespace kavsh {

namespace {

constexpr char NotRegular[] = "Not a regular file";

std::string WhyNot(const struct stat& st) { return S_ISDIR(st.st_mode) ? Reason(EISDIR) : NotRegular; }

// The source opened for reading; says why and gives -1 when it cannot be copied.
int OpenSource(const std::string& source, struct stat& st) {
    const std::string path = ResolveName(source);
    // A special file is refused before it is opened, since opening a device can act on it.
    struct stat any;
    if (stat(path.c_str(), &any) == 0 && !S_ISREG(any.st_mode)) {
        Say("Cannot read " + source + ": " + WhyNot(any));
        return -1;
    }
    // The file can still be swapped before the open, which therefore neither waits (a FIFO without
    // a writer) nor makes a terminal ours; what was opened is looked at again.
    int in = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (in < 0) {
        int error = errno;
        if (error == ENOENT || error == ENOTDIR) Say("File not found - " + source);
        else if (error == ENXIO && stat(path.c_str(), &any) == 0 && !S_ISREG(any.st_mode))
            Say("Cannot read " + source + ": " + NotRegular);  // a socket, or a device with no driver
        else Say("Cannot read " + source + ": " + Reason(error));
        return -1;
    }
    if (fstat(in, &st) != 0) {
        Say("Cannot read " + source + ": " + Reason(errno));
        close(in);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        Say("Cannot read " + source + ": " + WhyNot(st));
        close(in);
        return -1;
    }
    int flags = fcntl(in, F_GETFL);
    if (flags >= 0) fcntl(in, F_SETFL, flags & ~O_NONBLOCK);
    return in;
}

int CannotWrite(const std::string& target, int error) {
    Say("Cannot write " + target + ": " + (error == 0 ? std::string(NotRegular) : Reason(error)));
    return 1;
}

// What stands at `name` in the directory, a link not followed; of no file
// there, one whose name differs only in case. False with errno set when
// nothing is there (ENOENT) or the lookup failed; the folded search is only
// a second chance, so its own failure (an unreadable directory) is not the
// lookup's.
bool LookUpTarget(int directory, std::string& name, struct stat& st) {
    if (fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    std::string match;
    if (FindFolded(directory, name, match)) {
        name = match;
        return fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    errno = ENOENT;
    return false;
}

// Static, so that only the pages a read fills are ever touched: a vector would be mapped, zeroed
// page by page and unmapped on every run.
char buffer[1 << 17];

// The bytes of `in` into the temporary; 0, or the errno of a failed read
// (negative) or write (positive).
int CopyBytes(int in, int out) {
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        if (n == 0) return 0;
        if (!posix::WriteAll(out, buffer, static_cast<std::size_t>(n))) return errno;
    }
}

// The file system keeps no modes (FAT through FUSE, or the kernel's vfat): the
// new file has what the mount gives every file there.
bool KeepsNoModes(int error) { return error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM; }

// The temporary's access list (access.cpp): 0, or the errno.
int GiveAccess(int in, const struct stat& sourceSt, const std::string& target, const struct stat* oldSt,
               const std::string& name, int fd, const struct stat& temporarySt) {
    AccessList source, old, inherited;
    if (!ReadAccessOf(in, sourceSt.st_mode, source)) return errno;
    if (oldSt && !ReadAccess((DirPrefix(target) + name).c_str(), oldSt->st_mode, old)) return errno;
    if (!oldSt && !ReadDefaultAccess(DirectoryOf(target).c_str(), inherited)) return errno;
    AccessList given = NewTargetAccess(oldSt ? &old : nullptr, oldSt, &inherited, source, sourceSt, temporarySt.st_uid,
                                       temporarySt.st_gid);
    int error = SetAccess(fd, given);
    return error != 0 && KeepsNoModes(error) ? 0 : error;
}

int CopyOpened(int in, const struct stat& sourceSt, const std::string& source, const std::string& target) {
    // Everything from here on is done relative to the one descriptor of the target's directory.
#if defined(O_PATH)
    constexpr int DirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    int directory = open(DirectoryOf(target).c_str(), DirectoryFlags);
    if (directory < 0) return CannotWrite(target, errno);
    std::string name = BaseName(target);
    if (name.empty() || name == "." || name == "..") {
        close(directory);
        return CannotWrite(target, EISDIR);
    }

    struct stat targetSt;
    bool exists = LookUpTarget(directory, name, targetSt);
    int code = -1;
    if (!exists && errno != ENOENT) code = CannotWrite(target, errno);
    const bool regular = exists && S_ISREG(targetSt.st_mode);
    if (code < 0 && exists && !regular) {
        if (S_ISDIR(targetSt.st_mode)) code = CannotWrite(target, EISDIR);
        else if (!S_ISLNK(targetSt.st_mode)) code = CannotWrite(target, 0);
    }
    if (code < 0 && regular) {
        if (targetSt.st_dev == sourceSt.st_dev && targetSt.st_ino == sourceSt.st_ino) {
            Say("File cannot be copied onto itself - " + source);
            code = 1;
        } else if ((targetSt.st_mode & 0222) == 0 ||
                   (faccessat(directory, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)) {
            // Mode bits are checked as well as access(2), which grants everything to root.
            Say("Access denied - " + target);
            code = 1;
        }
    }
    if (code >= 0) {
        close(directory);
        return code;
    }

    Temporary temporary;
    if (!CreateTemporary(temporary, directory)) {
        code = CannotWrite(target, errno);
        close(directory);
        return code;
    }
    int error = CopyBytes(in, temporary.fd);
    struct stat temporarySt;
    if (error == 0 && fstat(temporary.fd, &temporarySt) != 0) error = errno;
    if (error == 0) error = GiveAccess(in, sourceSt, target, regular ? &targetSt : nullptr, name, temporary.fd, temporarySt);
    // The data reaches the disk before the file takes the name, so the name never points at a file
    // whose contents were lost.
    if (error == 0 && fdatasync(temporary.fd) != 0) error = errno;
    if (error == 0 && !CommitTemporary(temporary, name.c_str(), exists)) error = errno;
    if (error != 0) {
        DiscardTemporary(temporary);
        if (error < 0) Say("Cannot read " + source + ": " + Reason(-error));
        else CannotWrite(target, error);
        close(directory);
        return 1;
    }
    close(directory);
    // The new name itself is not forced to disk: until it is, the old target stands whole, which is
    // all the copy promises.
    Say("        1 file(s) copied.");
    return 0;
}

}  // namespace

int Copy(const std::string& source, const std::string& target) {
    struct stat sourceSt;
    int in = OpenSource(source, sourceSt);
    if (in < 0) return 1;
    int code = CopyOpened(in, sourceSt, source, target);
    close(in);
    return code;
}

}  // namespace kavsh
