// NOCOPROC OFF | CLAIM | ON: OFF clears the coprocessor bit (1) of the BIOS
// equipment word at 0040:0010, CLAIM sets it (as a wrong switch on an XT
// does on a machine without one), each keeping the word as it was in
// NOCOPROC.SAV; ON puts the kept word back. Return code 1 for anything else.
#include "tests/dos/helper.h"

using namespace helper;

void entry::StartUp() {
    Arguments args = ReadArguments();
    static const char saved[] = "NOCOPROC.SAV";
    std::uint16_t word = FarWord(BiosData, BiosEquipment);
    bool claim = args.count == 1 && Same(args.word[0], "claim");
    if (args.count == 1 && (Same(args.word[0], "off") || claim)) {
        std::uint16_t h = CreateFile(saved);
        if (h == 0xFFFF) Exit(2);
        dos::WriteHandle(h, reinterpret_cast<const std::uint8_t*>(&word), 2);
        CloseFile(h);
        SetFarWord(BiosData, BiosEquipment,
                   static_cast<std::uint16_t>(claim ? word | bios::EquipmentCoprocessor : word & ~bios::EquipmentCoprocessor));
        Exit(0);
    }
    if (args.count == 1 && Same(args.word[0], "on")) {
        std::uint16_t h = OpenFile(saved);
        if (h == 0xFFFF) Exit(2);
        std::uint16_t old = 0;
        bool complete = ReadFile(h, &old, 2) == 2;
        CloseFile(h);
        if (!complete) Exit(2);
        SetFarWord(BiosData, BiosEquipment, old);
        Exit(0);
    }
    Exit(1);
}
