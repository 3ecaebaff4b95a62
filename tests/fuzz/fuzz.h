// What every fuzz target shares: the entry libFuzzer calls, and the one way
// a target reports a result its oracle does not accept (a message, then an
// abort, so that libFuzzer keeps the input as a crash and the plain driver
// ends with a failure).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

[[noreturn]] inline void Mismatch(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "ORACLE MISMATCH at %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline std::string Hex(std::uint64_t v) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(v));
    return buffer;
}

// The bytes as a C string literal would show them.
inline std::string Quoted(const std::uint8_t* data, std::size_t size, std::size_t most = 200) {
    std::string s = "\"";
    for (std::size_t i = 0; i < size && i < most; ++i) {
        std::uint8_t c = data[i];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            s += static_cast<char>(c);
        } else {
            char e[8];
            std::snprintf(e, sizeof e, "\\x%02x", c);
            s += e;
        }
    }
    if (size > most) s += "...(" + std::to_string(size) + " bytes)";
    return s + "\"";
}
inline std::string Quoted(const std::string& s) {
    return Quoted(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// A command line from the fuzzer's bytes: arguments split at each zero byte
// (a last one without its zero kept when not empty), and the argv a main
// would get, program first, pointing into `arguments`.
inline std::vector<char*> CommandLine(const std::uint8_t* data, std::size_t size, const char* program,
                                      std::vector<std::string>& arguments) {
    arguments.clear();
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty()) arguments.push_back(current);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace fuzz

#define FUZZ_EXPECT(condition, what)                                          \
    do {                                                                      \
        if (!(condition)) ::fuzz::Mismatch(__FILE__, __LINE__, (what));       \
    } while (0)
