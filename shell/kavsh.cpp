// kavsh: the command interpreter of kav's POSIX host build (kav runs it as COMSPEC).
//
// Usage: kavsh /C command line
//
//   The arguments after "/C" (or "/c", also written together with the line, "/Ccopy a b") are joined
//   with blanks, split into words at blanks and tabs, and the one command is carried out. Nothing else
//   is interpreted: no globbing, redirection, variables or quoting, and no other program is started.
//   No arguments, or a blank line, does nothing and ends with 0. Arguments without a leading "/C" are
//   a usage error (exit 1).
//
//   copy SOURCE TARGET   (the command word in any case)
//     Copies SOURCE over TARGET. A name that no file has exactly matches a file whose last component
//     differs only in ASCII letter case, as on DOS ("sun.bat" finds "SUN.BAT"; of several such files the
//     byte-wise smallest name is taken); a new TARGET keeps the name as written.
//     Only a regular file is copied. SOURCE is looked at before it is opened, and again once it is
//     open (without blocking and without becoming the controlling terminal, in case it was swapped
//     in between): a FIFO, a device (also through a link, like /dev/zero), a socket or a directory is
//     refused at once, so that nothing waits on it or fills the disk from it.
//     A TARGET that is a symbolic link, dangling or not, is not followed: the name in the directory is
//     replaced by a regular file and the file the link names is left alone.
//     TARGET is replaced atomically, working on one descriptor of TARGET's directory throughout, so
//     that renaming or swapping the directory's path during the copy cannot send it elsewhere. On
//     Linux the bytes go to an unnamed file in that directory (O_TMPFILE), which is fsync'd and only
//     then given a name: directly TARGET's when there is none, else a ".kavsh-XXXXXX" name renamed over
//     TARGET by the very next call. A copy that fails or is killed, even by SIGKILL or a power loss
//     while the data is written, leaves TARGET as it was and no file behind. Where the filesystem
//     refuses unnamed files, the bytes go to a named ".kavsh-XXXXXX" from the start, which is removed
//     on failure and on SIGHUP, SIGINT, SIGQUIT and SIGTERM (before the signal ends kavsh); there only
//     SIGKILL or a crash can leave one behind.
//     The new TARGET belongs to the user running kavsh (it is never given to the old TARGET's owner)
//     and is never readable by more people than SOURCE is: its mode is that of the file it replaces
//     (a new file, or one replacing a link: 0666 masked by the umask), less the read bits that SOURCE
//     does not grant to the same people. Group read stays only when SOURCE grants it and either the
//     new file has SOURCE's group or SOURCE is readable by all; others' read stays only when SOURCE is
//     readable by its group and by others. A root-only SOURCE copied by root thus never becomes
//     readable by the owner of the directory or of the old TARGET.
//     A read-only TARGET (no write bit at all, or not writable by this user) is refused, as DOS
//     refuses to overwrite a file with the read-only attribute.
//
//   Any other command: "Bad command or file name".
//
// Output: every message, success or failure, is one line on standard output, as COMMAND.COM writes
// them; lines end with "\n". Exit code: 0 when the command succeeded, 1 when it failed.
//   "        1 file(s) copied."          success
//   "File not found - SOURCE"            no such source (SOURCE as written)
//   "Access denied - TARGET"             read-only target
//   "Cannot read SOURCE: REASON"         any other source failure (REASON from strerror, or "Not a
//                                        regular file" for a FIFO, device or socket)
//   "Cannot write TARGET: REASON"        any other target failure, such as a full disk
//   "File cannot be copied onto itself - SOURCE"
//   "Required parameter missing"         fewer than two names
//   "Too many parameters - WORD"         more than two names (WORD is the first one too many)

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#endif

#include "platform/posix/write_all.h"

namespace {

constexpr std::string_view kTempPrefix = ".kavsh-";
constexpr char kNotRegular[] = "Not a regular file";

// The named temporary that exists in the target's directory, for the signal handler. Both are
// changed only while the cleanup signals are blocked, so the handler sees either no temporary or
// a complete name.
char g_temp_name[32];
volatile sig_atomic_t g_temp_dir = -1;

constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

sigset_t CleanupSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanupSignals) sigaddset(&set, sig);
  return set;
}

// Removes the temporary, then lets the signal end the process with its default action, so that
// the caller sees the signal as the cause of the end.
extern "C" void OnCleanupSignal(int sig) {
  if (g_temp_dir >= 0) unlinkat(g_temp_dir, g_temp_name, 0);
  g_temp_dir = -1;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, sig);
  sigprocmask(SIG_UNBLOCK, &self, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void InstallSignalHandlers() {
  struct sigaction act {};
  act.sa_handler = OnCleanupSignal;
  act.sa_mask = CleanupSet();
  act.sa_flags = SA_RESTART;
  for (int sig : kCleanupSignals) {
    struct sigaction old {};
    // A signal ignored on entry (nohup, a background job) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &act, nullptr);
  }
  // A file size limit then shows as a write error (EFBIG) that is reported and cleaned up,
  // instead of a signal that would leave the temporary behind.
  signal(SIGXFSZ, SIG_IGN);
}

class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set = CleanupSet();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_;
};

void Say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
}

std::string Reason(int err) { return std::strerror(err); }

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// "dir/name": the part up to and including the last slash ("" when there is none), and the rest.
std::string DirPrefix(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The directory that holds `path`, as a name that open(2) accepts.
std::string DirectoryOf(const std::string& path) {
  std::string prefix = DirPrefix(path);
  return prefix.empty() ? std::string(".") : prefix;
}

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (fd_ >= 0) close(fd_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

// The name of the entry in the directory `dir_fd` that equals `base` ignoring ASCII case. Of
// several, the byte-wise smallest, so that the choice does not depend on the order of the directory.
std::optional<std::string> FindFolded(int dir_fd, const std::string& base) {
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return std::nullopt;
  }
  std::optional<std::string> best;
  while (const dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (EqualFolded(name, base) && (!best || name < *best)) best = std::string(name);
  }
  closedir(d);
  return best;
}

// The file that `name` stands for: itself when it exists (or cannot be looked up for another
// reason, which the caller then reports), else a file whose name differs only in case, else itself.
std::string ResolveName(const std::string& name) {
  struct stat st;
  if (lstat(name.c_str(), &st) == 0 || errno != ENOENT) return name;
  std::string base = BaseName(name);
  if (base.empty() || base == "." || base == "..") return name;
  int dir = open(DirectoryOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return name;
  FileCloser dir_closer(dir);
  if (auto match = FindFolded(dir, base)) return DirPrefix(name) + *match;
  return name;
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The mode of the new target: `mode` less the read bits that would let anyone read it who cannot
// read the source. The new file's owner is the user who just read the source; `group` is the
// new file's group.
mode_t CapReaders(mode_t mode, const struct stat& source, gid_t group) {
  const mode_t src = source.st_mode;
  if (!(src & S_IRGRP) || (group != source.st_gid && !(src & S_IROTH))) mode &= ~S_IRGRP;
  if (!(src & S_IROTH) || !(src & S_IRGRP)) mode &= ~S_IROTH;
  return mode & 0777;
}

// Six characters for a temporary's name, different from run to run.
void RandomSuffix(char* out) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  bool have = false;
#if defined(__linux__)
  have = getrandom(bytes, sizeof bytes, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bytes);
#endif
  if (!have) {
    static unsigned long state = 0;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    state = state * 6364136223846793005UL + static_cast<unsigned long>(now.tv_nsec) +
            static_cast<unsigned long>(getpid()) * 2654435761UL + 1442695040888963407UL;
    for (unsigned char& b : bytes) {
      state = state * 6364136223846793005UL + 1442695040888963407UL;
      b = static_cast<unsigned char>(state >> 56);
    }
  }
  for (int i = 0; i < 6; ++i) out[i] = kChars[bytes[i] % (sizeof kChars - 1)];
}

// Writes a fresh temporary's name into g_temp_name.
void NewTempName() {
  std::memcpy(g_temp_name, kTempPrefix.data(), kTempPrefix.size());
  RandomSuffix(g_temp_name + kTempPrefix.size());
  g_temp_name[kTempPrefix.size() + 6] = '\0';
}

// The file the copy is written to, in the target's directory, until it takes the target's name.
class Temporary {
 public:
  explicit Temporary(int dir_fd) : dir_(dir_fd) {}
  ~Temporary() { Discard(); }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  // Creates the file, readable and writable by its owner only until it is complete.
  // Gives false with errno set.
  bool Create() {
#if defined(O_TMPFILE)
    fd_ = openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      // It is linked in through /proc; without that, a named temporary is used.
      std::snprintf(proc_path_, sizeof proc_path_, "/proc/self/fd/%d", fd_);
      if (faccessat(AT_FDCWD, proc_path_, F_OK, 0) == 0) return true;
      close(fd_);
      fd_ = -1;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return false;  // the directory's own fault (not writable, full): the named file fares no better
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
      SignalBlock block;
      NewTempName();
      fd_ = openat(dir_, g_temp_name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd_ >= 0) {
        named_ = true;
        g_temp_dir = dir_;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  int fd() const { return fd_; }

  // Puts the complete, synced file in place of `name` in the directory and closes it; gives false
  // with errno set (the caller then discards it). `name_exists`: whether `name` was there when the
  // copy began.
  bool Commit(const char* name, bool name_exists) {
    SignalBlock block;
    if (!named_) {
      // An unnamed file: a name that does not exist is taken directly.
      if (!name_exists) {
        if (linkat(AT_FDCWD, proc_path_, dir_, name, AT_SYMLINK_FOLLOW) == 0) {
          close(fd_);
          fd_ = -1;
          return true;
        }
        if (errno != EEXIST) return false;
      }
      // A name can only be replaced by a rename: the file gets a temporary name for one call.
      for (int attempt = 0;; ++attempt) {
        NewTempName();
        if (linkat(AT_FDCWD, proc_path_, dir_, g_temp_name, AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST || attempt == 100) return false;
      }
      named_ = true;
      g_temp_dir = dir_;
    }
    if (renameat(dir_, g_temp_name, dir_, name) != 0) return false;
    named_ = false;
    g_temp_dir = -1;
    // The data is on the disk already; a late error of close has nothing left to lose.
    close(fd_);
    fd_ = -1;
    return true;
  }

  // Removes the file; an unnamed one goes with its last descriptor.
  void Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    SignalBlock block;
    if (named_) {
      int saved = errno;
      unlinkat(dir_, g_temp_name, 0);
      errno = saved;
    }
    named_ = false;
    g_temp_dir = -1;
  }

 private:
  int dir_;
  int fd_ = -1;
  bool named_ = false;
  char proc_path_[40] = {};
};

// Opens the source for reading; says why and gives -1 when it cannot be copied.
int OpenSource(const std::string& source, struct stat* st) {
  const std::string path = ResolveName(source);
  // A special file is refused before it is opened, since opening a device can act on it.
  struct stat any;
  if (stat(path.c_str(), &any) == 0 && !S_ISREG(any.st_mode)) {
    Say("Cannot read " + source + ": " + (S_ISDIR(any.st_mode) ? Reason(EISDIR) : kNotRegular));
    return -1;
  }
  // The file can still be swapped before the open, which therefore neither waits (a FIFO without a
  // writer) nor makes a terminal ours; what was opened is looked at again.
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (in < 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) {
      Say("File not found - " + source);
    } else if (err == ENXIO && stat(path.c_str(), &any) == 0 && !S_ISREG(any.st_mode)) {
      Say("Cannot read " + source + ": " + kNotRegular);  // a socket, or a device with no driver
    } else {
      Say("Cannot read " + source + ": " + Reason(err));
    }
    return -1;
  }
  if (fstat(in, st) != 0) {
    Say("Cannot read " + source + ": " + Reason(errno));
    close(in);
    return -1;
  }
  if (!S_ISREG(st->st_mode)) {
    Say("Cannot read " + source + ": " + (S_ISDIR(st->st_mode) ? Reason(EISDIR) : kNotRegular));
    close(in);
    return -1;
  }
  int flags = fcntl(in, F_GETFL);
  if (flags >= 0) fcntl(in, F_SETFL, flags & ~O_NONBLOCK);
  return in;
}

// Copies source over target; gives the exit code. `source` and `target` are the names as written.
int Copy(const std::string& source, const std::string& target) {
  struct stat source_st;
  int in = OpenSource(source, &source_st);
  if (in < 0) return 1;
  FileCloser in_closer(in);

  auto cannot_write = [&](int err) {
    Say("Cannot write " + target + ": " + (err == 0 ? std::string(kNotRegular) : Reason(err)));
    return 1;
  };

  // Everything from here on is done relative to the one descriptor of the target's directory.
#if defined(O_PATH)
  constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  int dir = open(DirectoryOf(target).c_str(), kDirFlags);
  if (dir < 0) return cannot_write(errno);
  FileCloser dir_closer(dir);
  std::string name = BaseName(target);
  if (name.empty() || name == "." || name == "..") return cannot_write(EISDIR);

  // The name to be replaced, as it stands in the directory: a link is not followed.
  struct stat target_st;
  bool target_exists = fstatat(dir, name.c_str(), &target_st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!target_exists && errno == ENOENT) {
    if (auto match = FindFolded(dir, name)) {
      name = *match;
      target_exists = fstatat(dir, name.c_str(), &target_st, AT_SYMLINK_NOFOLLOW) == 0;
    }
  }
  if (!target_exists && errno != ENOENT) return cannot_write(errno);
  const bool target_regular = target_exists && S_ISREG(target_st.st_mode);
  if (target_exists && !target_regular) {
    if (S_ISDIR(target_st.st_mode)) return cannot_write(EISDIR);
    if (!S_ISLNK(target_st.st_mode)) return cannot_write(0);
  }
  if (target_regular) {
    if (target_st.st_dev == source_st.st_dev && target_st.st_ino == source_st.st_ino) {
      Say("File cannot be copied onto itself - " + source);
      return 1;
    }
    // Mode bits are checked as well as access(2), which grants everything to root.
    if ((target_st.st_mode & 0222) == 0 ||
        (faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)) {
      Say("Access denied - " + target);
      return 1;
    }
  }

  Temporary temp(dir);
  if (!temp.Create()) return cannot_write(errno);
  const int out = temp.fd();
  auto fail_write = [&] {
    int err = errno;
    temp.Discard();
    return cannot_write(err);
  };

  // Static, so that only the pages a read fills are ever touched: a vector would be
  // mapped, zeroed page by page and unmapped on every run.
  static char buffer[1 << 17];
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      temp.Discard();
      Say("Cannot read " + source + ": " + Reason(err));
      return 1;
    }
    if (n == 0) break;
    if (!host::WriteAll(out, buffer, static_cast<std::size_t>(n))) return fail_write();
  }

  struct stat temp_st;
  if (fstat(out, &temp_st) != 0) return fail_write();
  mode_t mode = target_regular ? (target_st.st_mode & 0777) : (0666 & ~CurrentUmask());
  if (fchmod(out, CapReaders(mode, source_st, temp_st.st_gid)) != 0) return fail_write();
  // The data reaches the disk before the file takes the name, so the name never
  // points at a file whose contents were lost.
  if (fdatasync(out) != 0) return fail_write();
  if (!temp.Commit(name.c_str(), target_exists)) return fail_write();
  // The new name itself is not forced to disk: until it is, the old target
  // stands whole, which is all the copy promises.
  Say("        1 file(s) copied.");
  return 0;
}

int RunLine(std::string_view line) {
  std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return 0;
  if (!EqualFolded(words[0], "copy")) {
    Say("Bad command or file name");
    return 1;
  }
  if (words.size() < 3) {
    Say("Required parameter missing");
    return 1;
  }
  if (words.size() > 3) {
    Say("Too many parameters - " + words[3]);
    return 1;
  }
  return Copy(words[1], words[2]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  std::string_view first = argv[1];
  if (first.size() < 2 || first[0] != '/' || (first[1] != 'C' && first[1] != 'c')) {
    Say("Usage: kavsh /C command line");
    return 1;
  }
  std::string line(first.substr(2));
  for (int i = 2; i < argc; ++i) {
    line += ' ';
    line += argv[i];
  }
  InstallSignalHandlers();
  int code = RunLine(line);
  std::fflush(stdout);
  return code;
}
