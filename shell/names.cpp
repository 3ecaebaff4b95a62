// Names as DOS reads them: words split at blanks and tabs, a file's name
// matched without regard to ASCII letter case when no file has it exactly.
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/kavsh.h"

namespace kavsh {

namespace {

// Plain ASCII arithmetic keeps the result independent of the locale; bytes outside A to Z, those
// of UTF-8 letters included, come back unchanged and must match exactly.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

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
        // Blanks at the end of the line leave start equal to i, so "copy a " gives two words and
        // no empty third.
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

bool CommandLine(int argc, char** argv, std::string& line) {
    if (argc < 2) return false;
    std::string_view first = argv[1];
    if (first.size() < 2 || first[0] != '/' || (first[1] != 'C' && first[1] != 'c')) return false;
    // A separate "/C" leaves this empty, so "/C" "copy" becomes " copy"; SplitWords skips the
    // leading blank.
    line = first.substr(2);
    for (int i = 2; i < argc; ++i) {
        line += ' ';
        line += argv[i];
    }
    return true;
}

std::string DirPrefix(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOf(const std::string& path) {
    std::string prefix = DirPrefix(path);
    return prefix.empty() ? std::string(".") : prefix;
}

// The smallest match, so that the choice does not depend on the order of the directory.
bool FindFolded(int directory, const std::string& base, std::string& found) {
    // Opening "." anew gives a descriptor with its own read position, which closedir can close
    // while the caller's stays open.
    int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = fdopendir(fd);
    if (!d) {
        // Saved because close may overwrite the errno that fdopendir set.
        int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    bool any = false;
    while (const dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        // Byte order puts capitals first: of "Readme" and "README" the latter wins, as E (69) is
        // below e (101).
        if (EqualFolded(name, base) && (!any || name < found)) {
            found = std::string(name);
            any = true;
        }
    }
    closedir(d);
    return any;
}

std::string ResolveName(const std::string& name) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing and keeps its name.
    if (lstat(name.c_str(), &st) == 0 || errno != ENOENT) return name;
    std::string base = BaseName(name);
    if (base.empty() || base == "." || base == "..") return name;
    int directory = open(DirectoryOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return name;
    std::string match;
    bool found = FindFolded(directory, base, match);
    close(directory);
    // Only the last component is matched without case; a directory part spelled differently fails
    // to open above, and the name comes back as given.
    return found ? DirPrefix(name) + match : name;
}

}  // namespace kavsh
