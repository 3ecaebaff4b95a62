#include "runtime/environment.h"

#include "platform/services.h"

namespace {

bool EntryStartsWith(std::uint16_t entry, const char* key, std::uint16_t keyLength) {
    for (std::uint16_t i = 0; i < keyLength; ++i)
        if (dos::EnvironmentByte(static_cast<std::uint16_t>(entry + i)) != static_cast<std::uint8_t>(key[i]))
            return false;
    return true;
}

}  // namespace

std::uint16_t FindEnvironmentValue(const char* key, std::uint16_t keyLength) {
    std::uint16_t entry = 0;
    while (dos::EnvironmentByte(entry) != 0) {
        if (EntryStartsWith(entry, key, keyLength)) return static_cast<std::uint16_t>(entry + keyLength);
        // On to the first byte after this entry's zero.
        while (dos::EnvironmentByte(entry) != 0) {
            if (entry == 0xFFFE) return NoEnvironmentEntry;
            ++entry;
        }
        ++entry;
    }
    return NoEnvironmentEntry;
}
