// The DOS state a hosted program keeps for itself: the version it reports,
// Ctrl-Break checking (nothing on a host reads it but the program) and the
// extended error of the last failure.
#include "platform/hosted/hosted.h"

namespace {

std::uint8_t breakCheck;
std::uint16_t extendedError;

}  // namespace

namespace hosted {

void SetExtendedError(std::uint16_t code) { extendedError = code; }

}  // namespace hosted

namespace dos {

Version GetVersion() { return {6, 22}; }

std::uint8_t GetBreakCheck() { return breakCheck; }
void SetBreakCheck(std::uint8_t on) { breakCheck = on ? 1 : 0; }

std::uint16_t GetExtendedError() { return extendedError; }

}  // namespace dos
