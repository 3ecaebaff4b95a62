// The plain driver of a fuzz target, for builds without libFuzzer (the
// cross compilers, g++): it runs the target's check on every input of the
// corpus files and directories it is given, then on a seeded pseudo-random
// stream of inputs made from them by small mutations (bytes changed,
// inserted, removed, runs copied, pieces of two inputs joined), so that
// every architecture runs the same check on far more than the seeds.
//
//   fuzz_NAME_replay [-runs=N] [-seed=S] [-max_len=L] CORPUS...
//
// It ends with 0 when every input passed; a failing check aborts, naming
// the input (a corpus file, or the draw's number and its bytes).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz.h"

namespace {

struct Random {
    std::uint64_t state;
    std::uint64_t Next() {  // splitmix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }
};

using Input = std::vector<std::uint8_t>;

Input ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Input(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Mutate(Input& input, const std::vector<Input>& corpus, Random& random, std::size_t maxLength) {
    // Bytes the corpus uses, so that a reader's digits and letters come up
    // as often as they stand in its seeds.
    const Input& other = corpus.empty() ? input : corpus[random.Below(corpus.size())];
    auto someByte = [&]() -> std::uint8_t {
        if (!other.empty() && random.Below(4) != 0) return other[random.Below(other.size())];
        return static_cast<std::uint8_t>(random.Next());
    };
    std::size_t steps = 1 + random.Below(8);
    for (std::size_t s = 0; s < steps; ++s) {
        std::size_t at = random.Below(input.size() + 1);
        switch (random.Below(7)) {
        case 0:
            if (at < input.size()) input[at] = someByte();
            break;
        case 1:
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), someByte());
            break;
        case 2:
            if (at < input.size()) input.erase(input.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 3:
            if (at < input.size()) input[at] ^= static_cast<std::uint8_t>(1u << random.Below(8));
            break;
        case 4: {  // a run of the input copied elsewhere in it
            if (input.empty()) break;
            std::size_t from = random.Below(input.size());
            std::size_t length = 1 + random.Below(std::min<std::size_t>(input.size() - from, 64));
            Input run(input.begin() + static_cast<std::ptrdiff_t>(from),
                      input.begin() + static_cast<std::ptrdiff_t>(from + length));
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
            break;
        }
        case 5: {  // a piece of another input
            if (other.empty()) break;
            std::size_t from = random.Below(other.size());
            std::size_t length = 1 + random.Below(other.size() - from);
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), other.begin() + static_cast<std::ptrdiff_t>(from),
                         other.begin() + static_cast<std::ptrdiff_t>(from + length));
            break;
        }
        default:  // cut short
            input.resize(at);
            break;
        }
    }
    if (input.size() > maxLength) input.resize(maxLength);
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long long runs = 20000;
    std::uint64_t seed = 1;
    std::size_t maxLength = 4096;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "-runs=", 6) == 0) runs = std::strtoull(a + 6, nullptr, 10);
        else if (std::strncmp(a, "-seed=", 6) == 0) seed = std::strtoull(a + 6, nullptr, 10);
        else if (std::strncmp(a, "-max_len=", 9) == 0) maxLength = static_cast<std::size_t>(std::strtoull(a + 9, nullptr, 10));
        else if (std::filesystem::is_directory(a)) {
            for (const auto& e : std::filesystem::directory_iterator(a))
                if (e.is_regular_file()) files.push_back(e.path());
        } else if (std::filesystem::is_regular_file(a)) {
            files.push_back(a);
        } else {
            std::fprintf(stderr, "%s: no such corpus: %s\n", argv[0], a);
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<Input> corpus;
    for (const auto& f : files) {
        corpus.push_back(ReadFile(f));
        std::fprintf(stderr, "input %s\n", f.c_str());
        LLVMFuzzerTestOneInput(corpus.back().data(), corpus.back().size());
    }
    Random random{seed};
    Input input;
    for (unsigned long long n = 0; n < runs; ++n) {
        if (corpus.empty() || random.Below(16) == 0) input.clear();
        else input = corpus[random.Below(corpus.size())];
        Mutate(input, corpus, random, maxLength);
        // An input kept for the next draws now and then, so that mutations pile up.
        if (random.Below(64) == 0 && corpus.size() < 4096) corpus.push_back(input);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::fprintf(stderr, "%s: %zu corpus inputs and %llu drawn ones (seed %llu) passed\n", argv[0], files.size(), runs,
                 static_cast<unsigned long long>(seed));
    return 0;
}
