/*
 * Carries out single and double operations on bit patterns by passing them to the hardware unit or
 * to the software routines, as one shared setting directs. A software operation collects its
 * exception flags in a local byte, and these become program errors before the result is returned.
 */
#include "runtime/number/numbers.h"

#include "platform/services.h"
#include "runtime/call_site.h"
#include "runtime/failure.h"
#include "runtime/number/softfloat.h"
#include "platform/resident.h"

// Read afresh on each call; hardware applies until something writes it.
FloatPath ActiveFloatPath = FloatPath::Hardware;

namespace {

// The software path raises what the hardware's unmasked faults raise.
void RaiseUnmasked(std::uint8_t flags) {
    // IEEE 754 signals invalid, not overflow, when a conversion to integer is out of range, such
    // as 3E9 to 32 bits; both give the same error here. Other flags, such as inexact, are dropped,
    // matching the faults masked in FloatControlWord.
    if (flags & soft::FlagInvalid) RaiseError(error::Overflow);
    if (flags & soft::FlagDivideByZero) RaiseError(error::DivisionByZero);
    if (flags & soft::FlagOverflow) RaiseError(error::Overflow);
}

bool Soft() { return ActiveFloatPath == FloatPath::Software; }

}  // namespace

Single Add(Single a, Single b) {
    if (!Soft()) return Single{fpu::SingleAdd(a.bits, b.bits)};
    KAV_RUNTIME_ENTRY();
    std::uint8_t flags = 0;
    Single r{soft::SingleAdd(a.bits, b.bits, &flags)};
    RaiseUnmasked(flags);
    return r;
}

KAV_PRELUDE bool Equal(Single a, Single b) {
    if (!Soft()) return fpu::SingleEqual(a.bits, b.bits);
    KAV_RUNTIME_ENTRY();
    std::uint8_t flags = 0;
    bool r = soft::SingleEqual(a.bits, b.bits, &flags);
    RaiseUnmasked(flags);
    return r;
}

std::int32_t ToInt32(Single a) {
    if (!Soft()) return fpu::SingleToInt32(a.bits);
    KAV_RUNTIME_ENTRY();
    std::uint8_t flags = 0;
    std::int32_t r = soft::SingleToInt32(a.bits, &flags);
    RaiseUnmasked(flags);
    return r;
}

// The flags go unread because a 32-bit integer is always within single range: at worst it is
// rounded, as 16777217 to 16777216.
Single ToSingle(std::int32_t a) {
    if (!Soft()) return Single{fpu::Int32ToSingle(a)};
    std::uint8_t flags = 0;
    return Single{soft::Int32ToSingle(a, &flags)};
}

Double ToDouble(Single a) {
    if (!Soft()) return Double{fpu::SingleToDouble(a.bits)};
    KAV_RUNTIME_ENTRY();
    std::uint8_t flags = 0;
    Double r{soft::SingleToDouble(a.bits, &flags)};
    RaiseUnmasked(flags);
    return r;
}

Single ToSingle(Double a) {
    if (!Soft()) return Single{fpu::DoubleToSingle(a.bits)};
    KAV_RUNTIME_ENTRY();
    std::uint8_t flags = 0;
    Single r{soft::DoubleToSingle(a.bits, &flags)};
    RaiseUnmasked(flags);
    return r;
}
