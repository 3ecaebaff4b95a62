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
//     byte-wise smallest name is taken); a new TARGET keeps the name as written. A TARGET that is a
//     symbolic link is followed: the file it names is replaced.
//     TARGET is replaced atomically: the bytes go to a temporary file ".kavsh-XXXXXX" (six random
//     characters) in TARGET's directory, which is fsync'd and then renamed over TARGET. A failing or
//     interrupted copy leaves TARGET as it was and removes the temporary (on SIGHUP, SIGINT, SIGQUIT and
//     SIGTERM too, before the signal ends kavsh); only SIGKILL or a crash can leave one behind.
//     The new TARGET keeps the permission bits (and, where allowed, the owner) of the file it
//     replaces; a new file gets 0666 masked by the umask, like any file a program creates.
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
//   "Cannot read SOURCE: REASON"         any other source failure (REASON from strerror)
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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kTempPrefix = ".kavsh-";

// The temporary file being written, for the signal handler. Both are changed only while the
// cleanup signals are blocked, so the handler sees either no temporary or a complete path.
char g_temp_path[PATH_MAX];
volatile sig_atomic_t g_temp_live = 0;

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
  if (g_temp_live) unlink(g_temp_path);
  g_temp_live = 0;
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

// The name of the entry in `dir` that equals `base` ignoring ASCII case. Of several, the byte-wise
// smallest, so that the choice does not depend on the order of the directory.
std::optional<std::string> FindFolded(const std::string& dir, const std::string& base) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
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
  if (auto match = FindFolded(DirectoryOf(name), base)) return DirPrefix(name) + *match;
  return name;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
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

// Creates the temporary in `dir`; gives its descriptor, or -1 with errno set.
int CreateTemp(const std::string& dir) {
  std::string templ = dir;
  if (templ.back() != '/') templ += '/';
  templ += kTempPrefix;
  templ += "XXXXXX";
  if (templ.size() >= sizeof g_temp_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  SignalBlock block;
  std::memcpy(g_temp_path, templ.c_str(), templ.size() + 1);
  int fd = mkostemp(g_temp_path, O_CLOEXEC);
  if (fd >= 0) g_temp_live = 1;
  return fd;
}

void DiscardTemp() {
  SignalBlock block;
  if (g_temp_live) unlink(g_temp_path);
  g_temp_live = 0;
}

// Renames the temporary over `target`; gives false with errno set (the temporary then still exists).
bool CommitTemp(const std::string& target) {
  SignalBlock block;
  if (rename(g_temp_path, target.c_str()) != 0) return false;
  g_temp_live = 0;
  return true;
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Copies source over target; gives the exit code. `source` and `target` are the names as written.
int Copy(const std::string& source, const std::string& target) {
  const std::string source_path = ResolveName(source);
  int in = open(source_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (in < 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) {
      Say("File not found - " + source);
    } else {
      Say("Cannot read " + source + ": " + Reason(err));
    }
    return 1;
  }
  FileCloser in_closer(in);
  struct stat source_st;
  if (fstat(in, &source_st) != 0) {
    Say("Cannot read " + source + ": " + Reason(errno));
    return 1;
  }
  if (S_ISDIR(source_st.st_mode)) {
    Say("Cannot read " + source + ": " + Reason(EISDIR));
    return 1;
  }

  // The file to be replaced: a symbolic link is followed to the file it names.
  std::string target_path = ResolveName(target);
  struct stat target_st;
  bool target_exists = false;
  if (lstat(target_path.c_str(), &target_st) == 0) {
    target_exists = true;
    if (S_ISLNK(target_st.st_mode)) {
      char real[PATH_MAX];
      if (realpath(target_path.c_str(), real) == nullptr || stat(real, &target_st) != 0) {
        Say("Cannot write " + target + ": " + Reason(errno));
        return 1;
      }
      target_path = real;
    }
  } else if (errno != ENOENT) {
    Say("Cannot write " + target + ": " + Reason(errno));
    return 1;
  }
  if (target_exists) {
    if (S_ISDIR(target_st.st_mode)) {
      Say("Cannot write " + target + ": " + Reason(EISDIR));
      return 1;
    }
    if (!S_ISREG(target_st.st_mode)) {
      Say("Cannot write " + target + ": Not a regular file");
      return 1;
    }
    if (target_st.st_dev == source_st.st_dev && target_st.st_ino == source_st.st_ino) {
      Say("File cannot be copied onto itself - " + source);
      return 1;
    }
    // Mode bits are checked as well as access(2), which grants everything to root.
    if ((target_st.st_mode & 0222) == 0 ||
        (faccessat(AT_FDCWD, target_path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)) {
      Say("Access denied - " + target);
      return 1;
    }
  }

  int out = CreateTemp(DirectoryOf(target_path));
  if (out < 0) {
    Say("Cannot write " + target + ": " + Reason(errno));
    return 1;
  }
  auto fail = [&](const std::string& what, int err) {
    close(out);
    DiscardTemp();
    Say(what + ": " + Reason(err));
    return 1;
  };

  std::vector<char> buffer(1 << 17);
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("Cannot read " + source, errno);
    }
    if (n == 0) break;
    if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(n)))
      return fail("Cannot write " + target, errno);
  }

  mode_t mode = 0666 & ~CurrentUmask();
  if (target_exists) {
    mode = target_st.st_mode & 0777;
    // Best effort: only root may give a file away; a group of our own is allowed to anyone.
    if (target_st.st_uid != geteuid() || target_st.st_gid != getegid()) {
      if (fchown(out, target_st.st_uid, target_st.st_gid) != 0)
        (void)!fchown(out, static_cast<uid_t>(-1), target_st.st_gid);
    }
  }
  if (fchmod(out, mode) != 0) return fail("Cannot write " + target, errno);
  // The data reaches the disk before the rename, so the new name never
  // points at a file whose contents were lost.
  if (fdatasync(out) != 0) return fail("Cannot write " + target, errno);
  int closed = close(out);
  out = -1;
  if (closed != 0) {
    int err = errno;
    DiscardTemp();
    Say("Cannot write " + target + ": " + Reason(err));
    return 1;
  }
  if (!CommitTemp(target_path)) {
    int err = errno;
    DiscardTemp();
    Say("Cannot write " + target + ": " + Reason(err));
    return 1;
  }
  // The rename itself is not forced to disk: until it is, the old target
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
