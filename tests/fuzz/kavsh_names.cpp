// kavsh's case-folded name lookup on any names, in a directory of its own:
// the files named by the input are made, then a name is looked up. A name
// that exists is itself; else the byte-wise smallest of the files whose
// names equal it but for ASCII letter case; else the name as given.
//
// The input: names split at "/" and zeros; the last one is looked up.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "shell/kavsh.h"
#include "tests/fuzz/fuzz.h"

namespace {

std::string Folded(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return s;
}

const std::string& Directory() {
    static const std::string directory = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kav-fuzz-names.XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        // Gone at the end: nothing is left in it after each input.
        std::atexit([] { rmdir(Directory().c_str()); });
        return pattern;
    }();
    return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names{std::string()};
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '/' || data[i] == 0) names.emplace_back();
        else names.back() += static_cast<char>(data[i]);
    }
    std::string query = names.back();
    names.pop_back();
    const std::string& directory = Directory();
    int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_EXPECT(dir >= 0, "the directory cannot be opened");
    std::vector<std::string> made;
    for (const std::string& n : names) {
        if (n.empty() || n == "." || n == ".." || n.size() > 255) continue;
        int fd = openat(dir, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            made.push_back(n);
        }
    }
    std::string what = "the files of " + fuzz::Quoted(data, size) + ", " + fuzz::Quoted(query) + " looked up";

    bool exists = false;
    std::string smallest;
    bool any = false;
    for (const std::string& n : made) {
        if (n == query) exists = true;
        if (Folded(n) == Folded(query) && (!any || n < smallest)) {
            smallest = n;
            any = true;
        }
    }
    if (!query.empty() && query != "." && query != ".." && query.size() <= 255) {
        std::string found = "unchanged";
        bool gotAny = kavsh::FindFolded(dir, query, found);
        FUZZ_EXPECT(gotAny == any && (!any || found == smallest),
                    what + ": FindFolded gives " + (gotAny ? fuzz::Quoted(found) : std::string("none")) + ", the rule " +
                        (any ? fuzz::Quoted(smallest) : std::string("none")));
    }
    std::string path = directory + "/" + query;
    std::string want = path;
    bool looked = !query.empty() && query != "." && query != ".." && query.size() <= 255;
    if (looked && !exists && any) want = directory + "/" + smallest;
    std::string got = kavsh::ResolveName(path);
    FUZZ_EXPECT(got == want, what + ": ResolveName gives " + fuzz::Quoted(got) + ", the rule " + fuzz::Quoted(want));

    for (const std::string& n : made) unlinkat(dir, n.c_str(), 0);
    close(dir);
    return 0;
}
