// The notional video state of a hosted display: a terminal or a console
// shows text only and has no modes to set, so the mode is only remembered;
// the equipment word is the program's own. The mode's columns and the last
// row are each platform's, from the size of its screen.
#include "platform/hosted/display.h"

namespace hosted {

Video video;

bios::CursorState NotedCursor() {
    return {static_cast<std::uint8_t>(video.cursorWord >> 8), static_cast<std::uint8_t>(video.cursorWord),
            video.shape};
}

}  // namespace hosted

namespace bios {

bool ShowsText(std::uint8_t) { return true; }

void SetVideoMode(std::uint8_t mode) { hosted::video.mode = mode; }

std::uint16_t GetEquipmentWord() { return hosted::video.equipment; }
void SetEquipmentWord(std::uint16_t word) { hosted::video.equipment = word; }

}  // namespace bios
