// What the DOS helper programs of the tests share: the command line, a
// file written through DOS, and text building. On the DOS platform's
// start-up code and glove box; each program is its own entry::StartUp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/far.h"
#include "platform/dos/glovebox.h"
#include "platform/services.h"

namespace helper {

using namespace dosplat;

// The words of the command tail (prefix offset 80h), each zero-terminated.
struct Arguments {
    static constexpr int Max = 8;
    char text[128];
    const char* word[Max];
    int count;
};

inline Arguments ReadArguments() {
    Arguments a{};
    std::uint16_t psp = OwnSegment();
    std::uint8_t length = FarByte(psp, PspCommandTail);
    int n = 0;
    bool inWord = false;
    for (std::uint8_t i = 0; i < length && i < 126; ++i) {
        char c = static_cast<char>(FarByte(psp, static_cast<std::uint16_t>(PspCommandTail + 1 + i)));
        if (c == '\r') break;
        if (c == ' ' || c == '\t') {
            if (inWord) a.text[n++] = 0;
            inWord = false;
            continue;
        }
        if (!inWord) {
            if (a.count == Arguments::Max) break;
            a.word[a.count++] = a.text + n;
            inWord = true;
        }
        a.text[n++] = c;
    }
    a.text[n] = 0;
    return a;
}

inline bool Same(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

inline std::uint16_t ParseNumber(const char* s) {
    std::uint16_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) v = static_cast<std::uint16_t>(v * 10 + (*s - '0'));
    return v;
}

inline std::uint16_t ParseHex(const char* s) {
    std::uint16_t v = 0;
    for (;; ++s) {
        char c = *s >= 'a' && *s <= 'f' ? static_cast<char>(*s - 32) : *s;
        if (c >= '0' && c <= '9') v = static_cast<std::uint16_t>(v * 16 + (c - '0'));
        else if (c >= 'A' && c <= 'F') v = static_cast<std::uint16_t>(v * 16 + (c - 'A' + 10));
        else return v;
    }
}

[[noreturn]] inline void Exit(std::uint8_t code) { dos::Terminate(code); }

// 3Ch: created or truncated; 0xFFFF when DOS refuses.
inline std::uint16_t CreateFile(const char* name) {
    Out r = Dos({.ax = 0x3C00, .cx = 0, .dx = Near(name)});
    return r.carry ? 0xFFFF : r.ax;
}

// 3Dh for reading; 0xFFFF when DOS refuses.
inline std::uint16_t OpenFile(const char* name) {
    Out r = Dos({.ax = 0x3D00, .dx = Near(name)});
    return r.carry ? 0xFFFF : r.ax;
}

// 3Fh: the count read.
inline std::uint16_t ReadFile(std::uint16_t handle, void* buffer, std::uint16_t count) {
    Out r = Dos({.ax = 0x3F00, .bx = handle, .cx = count, .dx = Near(buffer)});
    return r.carry ? 0 : r.ax;
}

// 3Eh
inline void CloseFile(std::uint16_t handle) {
    Dos({.ax = 0x3E00, .bx = handle});
}

// Text gathered in a buffer and written to a file in pieces.
class Output {
public:
    explicit Output(std::uint16_t handle) : handle_(handle) {}
    ~Output() { Flush(); }

    Output& Char(char c) {
        if (used_ == sizeof(buffer_)) Flush();
        buffer_[used_++] = static_cast<std::uint8_t>(c);
        return *this;
    }
    Output& Text(const char* s) {
        while (*s) Char(*s++);
        return *this;
    }
    Output& Hex(std::uint32_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            unsigned d = (v >> (4 * i)) & 15;
            Char(static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
        }
        return *this;
    }
    Output& Decimal(std::uint32_t v) {
        char digits[10];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (n) Char(digits[--n]);
        return *this;
    }
    Output& Far(FarPointer p) { return Hex(FarSegment(p), 4).Char(':').Hex(FarOffset(p), 4); }
    Output& Line() { return Char('\r').Char('\n'); }
    void Flush() {
        if (used_) dos::WriteHandle(handle_, buffer_, used_);
        used_ = 0;
    }

private:
    std::uint16_t handle_;
    std::uint16_t used_ = 0;
    std::uint8_t buffer_[128];  // on the stack: the 2 KB stack is small
};

// The file named by the first argument, or `fallback`; ends the program
// with return code 2 when it cannot be created.
inline std::uint16_t CreateOutput(const Arguments& a, const char* fallback) {
    const char* name = a.count > 0 && a.word[0][0] != '/' ? a.word[0] : fallback;
    std::uint16_t h = CreateFile(name);
    if (h == 0xFFFF) Exit(2);
    return h;
}

}  // namespace helper
