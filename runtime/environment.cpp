#include "runtime/environment.h"

#include "platform/services.h"
#include "platform/resident.h"

namespace {

KAV_RESIDENT bool EntryStartsWith(EnvironmentOffset entry, const char* key, std::uint16_t keyLength) {
    for (std::uint16_t i = 0; i < keyLength; ++i)
        if (dos::EnvironmentByte(entry + i) != static_cast<std::uint8_t>(key[i])) return false;
    return true;
}

}  // namespace

// Every entry is looked at, however large the block, up to the end of the
// room it may fill: a block that reaches that end without its closing empty
// entry ends there, and an entry whose zero does not come before it is none
// (on DOS the scan would otherwise wrap round the segment for ever). Each
// entry's zero is found before the entry is compared, so that a value found
// is always one that ends.
KAV_RESIDENT EnvironmentOffset FindEnvironmentValue(const char* key, std::uint16_t keyLength) {
    EnvironmentOffset end = dos::EnvironmentEnd();
    EnvironmentOffset entry = 0;
    for (;;) {
        EnvironmentOffset zero = entry;
        for (;; ++zero) {
            if (zero >= end) return NoEnvironmentEntry;
            if (dos::EnvironmentByte(zero) == 0) break;
        }
        if (zero == entry) return NoEnvironmentEntry;  // the closing empty entry
        // The key holds no zero, so the comparison stops inside the entry.
        if (EntryStartsWith(entry, key, keyLength)) return entry + keyLength;
        entry = zero + 1;
    }
}
