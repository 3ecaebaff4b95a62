// Cost per operation of the two number paths side by side: the software
// implementation against the host's SSE instruction for the same operation.
// Operands are the weekday's whole numbers 0..255 (and their widened forms),
// read through volatile storage so that nothing is folded. The instructions
// are x86's: on another CPU the software path alone.
#include "runtime/number/softfloat.h"
#include "platform/hosted/float_unit.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>

namespace {

// Two tables of bit patterns, filled during static initialization, feed pairs of loops: a Soft one
// calling the software routine and a Host one executing a single instruction through inline
// assembly. Both loops of a pair step the same index through the same reads, so what differs is
// mainly the operation itself. The Host half is compiled and registered only where KAV_HOST_SSE is
// nonzero.
volatile std::uint32_t singles[256];
volatile std::uint64_t wides[256];

// Fills the operand tables before the first benchmark runs.
const bool filled = [] {
    for (int i = 0; i < 256; ++i) {
        singles[i] = std::bit_cast<std::uint32_t>(static_cast<float>(i));
        // Multiples of 7 give whole numbers, which narrow exactly; the other quotients have to be
        // rounded.
        wides[i] = std::bit_cast<std::uint64_t>(static_cast<double>(i) / 7.0);  // inexact when narrowed
    }
    return true;
}();

// The mask wraps any index into the table, which works because 256 is a power of two: for i = 100,
// i * 7 + 3 is 703 and reads entry 191.
std::uint32_t SingleAt(unsigned i) { return singles[i & 255]; }
std::uint64_t WideAt(unsigned i) { return wides[i & 255]; }
// Reinterprets the bits without converting, so the host loops make the same volatile read as the
// software ones.
float FloatAt(unsigned i) { return std::bit_cast<float>(SingleAt(i)); }

void SoftAdd(benchmark::State& state) {
    unsigned i = 0;
    std::uint8_t flags = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(soft::SingleAdd(SingleAt(i), SingleAt(i * 7 + 3), &flags));
        ++i;
    }
}
#if KAV_HOST_SSE
void HostAdd(benchmark::State& state) {
    unsigned i = 0;
    for (auto _ : state) {
        float x = FloatAt(i), y = FloatAt(i * 7 + 3);
        // x is both an input and the result, hence "+x"; volatile keeps the instruction even if
        // its result looks unused.
        asm volatile("addss %1, %0" : "+x"(x) : "x"(y));
        benchmark::DoNotOptimize(x);
        ++i;
    }
}
#endif

void SoftEqual(benchmark::State& state) {
    unsigned i = 0;
    std::uint8_t flags = 0;
    for (auto _ : state) {
        // The second operand stays within 0 to 12, so most comparisons are unequal: i = 5 compares
        // 5 with 5, i = 20 compares 20 with 7.
        benchmark::DoNotOptimize(soft::SingleEqual(SingleAt(i), SingleAt(i % 13), &flags));
        ++i;
    }
}
#if KAV_HOST_SSE
void HostEqual(benchmark::State& state) {
    unsigned i = 0;
    for (auto _ : state) {
        float x = FloatAt(i), y = FloatAt(i % 13);
        bool zero, parity;
        asm volatile("ucomiss %3, %2" : "=@ccz"(zero), "=@ccp"(parity) : "x"(x), "x"(y));
        // ucomiss sets the zero flag for unordered operands as well as equal ones, and parity only
        // for unordered, so equality needs both flags.
        benchmark::DoNotOptimize(zero && !parity);
        ++i;
    }
}
#endif

void SoftToInt32(benchmark::State& state) {
    unsigned i = 0;
    std::uint8_t flags = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(soft::SingleToInt32(SingleAt(i), &flags));
        ++i;
    }
}
#if KAV_HOST_SSE
void HostToInt32(benchmark::State& state) {
    unsigned i = 0;
    for (auto _ : state) {
        float x = FloatAt(i);
        std::int32_t r;
        // Rounds by the current SSE rounding mode, where a C++ cast would truncate; for these
        // whole numbers the result is exact either way.
        asm volatile("cvtss2si %1, %0" : "=r"(r) : "x"(x));
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
#endif

void SoftInt32ToSingle(benchmark::State& state) {
    unsigned i = 0;
    std::uint8_t flags = 0;
    for (auto _ : state) {
        // The shift keeps the top 12 bits of the pattern as a small non-negative integer: 0.0
        // gives 0, 1.0 (0x3F800000) gives 1016 and 255.0 gives 1079. HostInt32ToSingle derives its
        // operand in the same way.
        benchmark::DoNotOptimize(soft::Int32ToSingle(static_cast<std::int32_t>(SingleAt(i) >> 20), &flags));
        ++i;
    }
}
#if KAV_HOST_SSE
void HostInt32ToSingle(benchmark::State& state) {
    unsigned i = 0;
    for (auto _ : state) {
        std::int32_t n = static_cast<std::int32_t>(SingleAt(i) >> 20);
        float r;
        asm volatile("cvtsi2ss %1, %0" : "=x"(r) : "r"(n));
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
#endif

void SoftSingleToDouble(benchmark::State& state) {
    unsigned i = 0;
    std::uint8_t flags = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(soft::SingleToDouble(SingleAt(i), &flags));
        ++i;
    }
}
#if KAV_HOST_SSE
void HostSingleToDouble(benchmark::State& state) {
    unsigned i = 0;
    for (auto _ : state) {
        float x = FloatAt(i);
        double r;
        asm volatile("cvtss2sd %1, %0" : "=x"(r) : "x"(x));
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
#endif

void SoftDoubleToSingle(benchmark::State& state) {
    unsigned i = 0;
    std::uint8_t flags = 0;
    for (auto _ : state) {
        // Unlike the widening above, this conversion has to round most of its operands, 1/7 for
        // example.
        benchmark::DoNotOptimize(soft::DoubleToSingle(WideAt(i), &flags));
        ++i;
    }
}
#if KAV_HOST_SSE
void HostDoubleToSingle(benchmark::State& state) {
    unsigned i = 0;
    for (auto _ : state) {
        double x = std::bit_cast<double>(WideAt(i));
        float r;
        asm volatile("cvtsd2ss %1, %0" : "=x"(r) : "x"(x));
        benchmark::DoNotOptimize(r);
        ++i;
    }
}
#endif

}  // namespace

BENCHMARK(SoftAdd);
BENCHMARK(SoftEqual);
BENCHMARK(SoftToInt32);
BENCHMARK(SoftInt32ToSingle);
BENCHMARK(SoftSingleToDouble);
BENCHMARK(SoftDoubleToSingle);
#if KAV_HOST_SSE
// Needs the same condition as the definitions, since these functions do not exist without it.
BENCHMARK(HostAdd);
BENCHMARK(HostEqual);
BENCHMARK(HostToInt32);
BENCHMARK(HostInt32ToSingle);
BENCHMARK(HostSingleToDouble);
BENCHMARK(HostDoubleToSingle);
#endif
