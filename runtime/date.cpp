#include "runtime/date.h"

#include "platform/services.h"
#include "runtime/call_site.h"

namespace {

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
