// The process environment of kav.exe as the environment block reads it,
// taken from Windows' own wide-character environment.
//
// Names on Windows are case-insensitive: Windows itself spells the
// interpreter's variable "ComSpec". The two names the program looks for,
// COMSPEC and NO87, are written in capitals in the block whatever their
// case, so that the byte-for-byte search finds them as every Windows
// program would. Every other entry is as Windows has it.
//
// The block holds each entry in the ANSI code page (a character it lacks
// becomes "?"); the wide form of each entry is kept beside it, so that an
// interpreter path in a folder named in another script is started as it is
// written (ValueAt).
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/win/win.h"

namespace {

char** entries;      // the ANSI entries, null-terminated, in Windows' order
wchar_t** wides;     // the same entries as Windows gives them
std::size_t count;

bool NameIs(const wchar_t* entry, const wchar_t* name) {
    std::size_t n = std::wcslen(name);
    return _wcsnicmp(entry, name, n) == 0 && entry[n] == L'=';
}

// The first "=" after the name's first character: names such as "=C:" begin with one.
template <typename Char>
const Char* ValueOf(const Char* entry) {
    for (const Char* p = entry + (*entry ? 1 : 0); *p; ++p)
        if (*p == '=') return p + 1;
    return nullptr;
}

char* Ansi(const wchar_t* wide) {
    // No best fit: a character the code page lacks is "?", never a lookalike
    // such as "\" or "=" that would change what the text says.
    int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return nullptr;
    auto* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(size)));
    if (!text || WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, text, size, nullptr, nullptr) != size) {
        std::free(text);
        return nullptr;
    }
    static const wchar_t* const names[] = {L"COMSPEC", L"NO87"};
    for (const wchar_t* name : names)
        if (NameIs(wide, name))
            for (std::size_t i = 0; name[i]; ++i) text[i] = static_cast<char>(name[i]);
    return text;
}

void Build() {
    static char* none[1] = {nullptr};
    entries = none;
    wchar_t* strings = GetEnvironmentStringsW();
    if (!strings) return;
    std::size_t n = 0;
    for (const wchar_t* e = strings; *e; e += std::wcslen(e) + 1) ++n;
    auto** ansi = static_cast<char**>(std::calloc(n + 1, sizeof(char*)));
    auto** wide = static_cast<wchar_t**>(std::calloc(n + 1, sizeof(wchar_t*)));
    if (!ansi || !wide) {
        std::free(ansi);
        std::free(wide);
        FreeEnvironmentStringsW(strings);
        return;
    }
    // An entry that cannot be converted is left out of both.
    for (wchar_t* e = strings; *e; e += std::wcslen(e) + 1) {
        char* text = Ansi(e);
        if (!text) continue;
        ansi[count] = text;
        wide[count] = e;  // the strings stay for the program's life
        ++count;
    }
    entries = ansi;
    wides = wide;
}

}  // namespace

namespace hosted {

char** ProcessEnvironment() {
    if (!entries) Build();
    return entries;
}

}  // namespace hosted

namespace win {

const wchar_t* ValueAt(const void* at) {
    hosted::Block block = hosted::EnvironmentBlock();
    const char* bytes = reinterpret_cast<const char*>(block.bytes);
    const char* place = static_cast<const char*>(at);
    if (!entries || place < bytes || place >= bytes + block.size) return nullptr;
    // The block is the entries one after another, in this order.
    std::size_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t length = std::strlen(entries[i]) + 1;
        if (static_cast<std::size_t>(place - bytes) < offset + length) {
            const char* value = ValueOf(bytes + offset);
            return value == place ? ValueOf(wides[i]) : nullptr;
        }
        offset += length;
    }
    return nullptr;
}

}  // namespace win
