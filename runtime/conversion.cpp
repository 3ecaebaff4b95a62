#include "runtime/conversion.h"

#include <cstring>

#include "platform/services.h"
#include "runtime/decimal.h"
#include "runtime/failure.h"

namespace {

Double numberResult;

void PutTwoDigits(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>('0' + value / 10);
    out[1] = static_cast<std::uint8_t>('0' + value % 10);
}

}  // namespace

Text* GetDateText() {
    KAV_RUNTIME_ENTRY();
    Text* text = NewTemporary(DateTextLength);
    dos::Date date = dos::GetDate();
    std::uint8_t* out = WritableChars(text);
    PutTwoDigits(out, date.month);
    out[2] = '-';
    PutTwoDigits(out + 3, date.day);
    out[5] = '-';
    // The century and the year within it: every year from 0 to 9999 keeps
    // its four digits (1999 gives "1999", 2000 gives "2000").
    std::uint32_t year = date.year % 10000u;
    PutTwoDigits(out + 6, year / 100);
    PutTwoDigits(out + 8, year % 100);
    return text;
}

const Double& TextToNumber(Text* text) {
    KAV_RUNTIME_ENTRY();
    // The working copy is made before the argument is consumed and given
    // back before the result is stored.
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
