// ENDWITH: a command interpreter that does nothing and ends with the return
// code that the environment's ENDWITH= entry gives (0 without one), whatever
// command it is given.
#include "tests/dos/helper.h"

using namespace helper;

void entry::StartUp() {
    static constexpr char key[] = "ENDWITH=";
    std::uint32_t at = 0;
    while (dos::EnvironmentByte(at) != 0) {
        bool match = true;
        for (std::uint32_t i = 0; i + 1 < sizeof key; ++i)
            if (dos::EnvironmentByte(at + i) != static_cast<std::uint8_t>(key[i])) match = false;
        if (match) {
            char value[4] = {};
            for (std::uint32_t i = 0; i < 3; ++i) value[i] = static_cast<char>(dos::EnvironmentByte(at + sizeof key - 1 + i));
            Exit(static_cast<std::uint8_t>(ParseNumber(value)));
        }
        while (dos::EnvironmentByte(at) != 0) ++at;
        ++at;
    }
    Exit(0);
}
