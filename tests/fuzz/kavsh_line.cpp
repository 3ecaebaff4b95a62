// kavsh's command line on any arguments: the line after "/C", its words,
// and the command word matched without regard to case, each against its
// rule written out again (the words found by another way of splitting).
//
// The input: the arguments, each ended by a zero.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/kavsh.h"
#include "tests/fuzz/fuzz.h"

namespace {

// Splits the input into arguments, rebuilds the expected line, word list and case-folded
// comparisons with the helpers here, and aborts on the first difference from kavsh's own results.
// The steps are chained: the words are split from the line kavsh returned, once it has matched,
// and those words then feed the comparisons. A refused command line ends the run early.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = line.find_first_not_of(" \t");
    while (at != std::string::npos) {
        std::size_t end = line.find_first_of(" \t", at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? end : line.find_first_not_of(" \t", end);
    }
    return words;
}

std::string Folded(std::string s) {
    // Folds ASCII letters only, whatever the locale; bytes above 0x7F stay as they are.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments;
    std::vector<char*> argv = fuzz::CommandLine(data, size, "kavsh", arguments);
    std::string what = fuzz::Quoted(data, size);

    bool wantLine = !arguments.empty() && arguments[0].size() >= 2 && arguments[0][0] == '/' &&
                    (arguments[0][1] == 'C' || arguments[0][1] == 'c');
    std::string want;
    if (wantLine) {
        // Text joined to the switch counts: "/Cdir" and "a" give "dir a", while "/C" and "dir"
        // give " dir" with its leading space.
        want = arguments[0].substr(2);
        for (std::size_t i = 1; i < arguments.size(); ++i) want += " " + arguments[i];
    }
    std::string line = "unchanged";
    // The count leaves out the null pointer that closes argv.
    bool got = kavsh::CommandLine(static_cast<int>(argv.size() - 1), argv.data(), line);
    FUZZ_EXPECT(got == wantLine, what + (got ? " is taken as a command line" : " is refused as a command line"));
    if (!got) return 0;
    FUZZ_EXPECT(line == want, what + " gives the line " + fuzz::Quoted(line) + ", the rule " + fuzz::Quoted(want));

    std::vector<std::string> words = kavsh::SplitWords(line);
    std::vector<std::string> wantWords = Words(line);
    FUZZ_EXPECT(words == wantWords, "the line " + fuzz::Quoted(line) + " gives " + std::to_string(words.size()) +
                                        " words, the rule " + std::to_string(wantWords.size()));
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The modulo pairs the last word with the first; a lone word meets itself and must compare
        // equal.
        for (const std::string& other : {std::string("copy"), words[(i + 1) % words.size()]}) {
            bool equal = kavsh::EqualFolded(words[i], other);
            FUZZ_EXPECT(equal == (Folded(words[i]) == Folded(other)),
                        fuzz::Quoted(words[i]) + " and " + fuzz::Quoted(other) +
                            (equal ? " are taken as equal" : " are not taken as equal"));
        }
    }
    return 0;
}
