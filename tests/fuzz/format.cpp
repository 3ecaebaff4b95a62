// The number formatter on any value of every kind, against an exact
// reference of its rule: the value's whole decimal expansion (m * 2^q
// written out with big integers), rounded half up at the sixteenth
// significant digit, then half up to the kind's precision, laid out in
// fixed or exponent form; integers against printf.
//
// And the reader on what the formatter prints: every single's text and every
// double's reads back without an overflow, but for the two largest doubles
// and their negatives, whose sixteen digits, 1.797693134862316D+308, lie
// above the largest double (format.h says why they are left so).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/number/decimal.h"
#include "runtime/number/format.h"
#include "tests/fuzz/exact.h"
#include "tests/fuzz/fuzz.h"

namespace {

// Half up at `keep` digits of 0.digits * 10^point, then trailing zeros off.
void RoundHalfUp(std::string& digits, long& point, std::size_t keep) {
    if (digits.size() > keep) {
        bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            std::size_t i = keep;
            while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                ++point;
            } else {
                ++digits[i - 1];
            }
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

std::string Reference(std::uint64_t value, NumberKind kind) {
    if (kind == NumberKind::Int16 || kind == NumberKind::Int32) {
        long long v = kind == NumberKind::Int16 ? static_cast<std::int16_t>(value) : static_cast<std::int32_t>(value);
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%c%lld", v < 0 ? '-' : ' ', v < 0 ? -v : v);
        return buffer;
    }
    bool single = kind == NumberKind::Single;
    int fractionBits = single ? 23 : 52, exponentBits = single ? 8 : 11;
    std::uint64_t bits = single ? value & 0xFFFFFFFFu : value;
    bool negative = bits >> (fractionBits + exponentBits) & 1;
    long field = static_cast<long>(bits >> fractionBits & ((1u << exponentBits) - 1));
    std::uint64_t fraction = bits & ((std::uint64_t{1} << fractionBits) - 1);
    long bias = (1L << (exponentBits - 1)) - 1;
    std::string sign = negative ? "-" : " ";
    if (field == (1L << exponentBits) - 1) {
        if (fraction == 0) return sign + "1.#INF";
        bool indefinite = negative && fraction == std::uint64_t{1} << (fractionBits - 1);
        return sign + (indefinite ? "1.#IND" : "1.#NAN");
    }
    if (field == 0 && fraction == 0) return " 0";
    std::uint64_t m = field ? fraction | std::uint64_t{1} << fractionBits : fraction;
    long q = (field ? field : 1) - bias - fractionBits;
    // value = 0.digits * 10^point exactly.
    std::string digits;
    long point;
    if (q >= 0) {
        digits = exact::Decimal(exact::Natural(m).Shifted(q));
        point = static_cast<long>(digits.size());
    } else {
        digits = exact::Decimal(exact::Multiply(exact::Natural(m), exact::PowerOf(5, -q)));
        point = static_cast<long>(digits.size()) + q;
    }
    RoundHalfUp(digits, point, 16);
    std::size_t precision = single ? 7 : 16;
    RoundHalfUp(digits, point, precision);
    long n = static_cast<long>(digits.size());
    long e = point - n;  // the power of ten of the last digit
    long p = static_cast<long>(precision);
    std::string text;
    if (e > p || e < -p || point > p) {
        text = digits.substr(0, 1);
        if (n > 1) text += "." + digits.substr(1);
        long exponent = point - 1;
        char tail[32];
        std::snprintf(tail, sizeof tail, "%c%c%02ld", single ? 'E' : 'D', exponent < 0 ? '-' : '+',
                      exponent < 0 ? -exponent : exponent);
        text += tail;
    } else if (point >= n) {
        text = digits + std::string(static_cast<std::size_t>(point - n), '0');
    } else if (point > 0) {
        text = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    } else {
        text = "." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    }
    return sign + text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    auto kind = static_cast<NumberKind>(data[0] % 4);
    std::uint64_t value = 0;
    for (std::size_t i = 1; i < size && i <= 8; ++i) value |= std::uint64_t{data[i]} << (8 * (i - 1));
    NumberText out;
    std::memset(&out, 0xAA, sizeof out);
    FormatNumber(value, kind, out);
    const char* kinds[] = {"int16", "int32", "single", "double"};
    std::string what = std::string(kinds[data[0] % 4]) + " " + fuzz::Hex(value);
    FUZZ_EXPECT(out.length <= sizeof out.chars, what + ": length " + std::to_string(out.length));
    std::string got(reinterpret_cast<const char*>(out.chars), out.length);
    std::string want = Reference(value, kind);
    FUZZ_EXPECT(got == want, what + " prints " + fuzz::Quoted(got) + ", the reference " + fuzz::Quoted(want));

    if (kind == NumberKind::Single || kind == NumberKind::Double) {
        bool finite = kind == NumberKind::Single ? (value >> 23 & 0xFF) != 0xFF : (value >> 52 & 0x7FF) != 0x7FF;
        if (finite) {
            std::uint64_t bits = 0;
            DecimalStatus status = ReadDecimal(out.chars, out.length, &bits);
            bool largest = kind == NumberKind::Double && (value & ~(std::uint64_t{1} << 63)) >= 0x7FEFFFFFFFFFFFFEu;
            FUZZ_EXPECT((status == DecimalStatus::Overflow) == largest,
                        what + " prints " + fuzz::Quoted(got) + ", which the reader " +
                            (largest ? "reads" : "refuses as an overflow"));
        }
    }
    return 0;
}
