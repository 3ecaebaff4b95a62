#include "runtime/conversion.h"

#include <cstring>

#include "runtime/call_site.h"
#include "runtime/failure.h"
#include "runtime/number/decimal.h"

namespace {

Double numberResult;

}  // namespace

const Double& TextToNumber(Text* text) {
    KAV_RUNTIME_ENTRY();
    // The working copy is made before the argument is consumed and given
    // back before the result is stored. It has one character more than the
    // argument: for a text of the longest length that is more than a text
    // can hold, so it fails as a copy too long for the text space does.
    if (text->length == 0xFFFF) RaiseError(error::OutOfStringSpace);
    Text* copy = NewTemporary(static_cast<std::uint16_t>(text->length + 1));
    std::uint8_t* chars = WritableChars(copy);
    std::memcpy(chars, text->chars, text->length);
    chars[text->length] = 0;
    Consume(text);
    std::uint64_t bits = 0;
    DecimalStatus status = ReadDecimal(chars, copy->length, &bits);
    Consume(copy);
    if (status == DecimalStatus::Overflow) RaiseError(error::Overflow);
    numberResult.bits = bits;
    return numberResult;
}
