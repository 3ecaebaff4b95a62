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

// Every entry is looked at, however large the block: a byte past its end
// reads as 0, so the scan always reaches an empty entry.
KAV_RESIDENT EnvironmentOffset FindEnvironmentValue(const char* key, std::uint16_t keyLength) {
    EnvironmentOffset entry = 0;
    while (dos::EnvironmentByte(entry) != 0) {
        if (EntryStartsWith(entry, key, keyLength)) return entry + keyLength;
        // On to the first byte after this entry's zero.
        while (dos::EnvironmentByte(entry) != 0) ++entry;
        ++entry;
    }
    return NoEnvironmentEntry;
}
