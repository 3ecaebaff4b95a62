// The memory functions the compiler emits calls to. Each is a plain loop;
// loop pattern recognition is off so that GCC does not turn a loop back
// into a call to the function itself.
#include <cstddef>
#include <cstdint>
#include "platform/resident.h"

extern "C" {

[[gnu::optimize("no-tree-loop-distribute-patterns")]]
KAV_RESIDENT void* memcpy(void* dest, const void* src, std::size_t n) {
    auto* d = static_cast<unsigned char*>(dest);
    auto* s = static_cast<const unsigned char*>(src);
    while (n--) *d++ = *s++;
    return dest;
}

[[gnu::optimize("no-tree-loop-distribute-patterns")]]
KAV_RESIDENT void* memmove(void* dest, const void* src, std::size_t n) {
    auto* d = static_cast<unsigned char*>(dest);
    auto* s = static_cast<const unsigned char*>(src);
    if (d < s) {
        while (n--) *d++ = *s++;
    } else {
        d += n;
        s += n;
        while (n--) *--d = *--s;
    }
    return dest;
}

[[gnu::optimize("no-tree-loop-distribute-patterns")]]
KAV_RESIDENT void* memset(void* dest, int c, std::size_t n) {
    auto* d = static_cast<unsigned char*>(dest);
    while (n--) *d++ = static_cast<unsigned char>(c);
    return dest;
}

[[gnu::optimize("no-tree-loop-distribute-patterns")]]
KAV_RESIDENT int memcmp(const void* a, const void* b, std::size_t n) {
    auto* p = static_cast<const unsigned char*>(a);
    auto* q = static_cast<const unsigned char*>(b);
    for (; n; --n, ++p, ++q)
        if (*p != *q) return *p < *q ? -1 : 1;
    return 0;
}

}
