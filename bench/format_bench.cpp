// FormatNumber beside the host's snprintf("%.7G") for singles and snprintf("%.16G") for doubles, on
// the same values in the same run. Each benchmark prints one value set of 4096 values per pass;
// the time per item is per value. Compare the medians of a run with repetitions:
//   format_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include "runtime/number/format.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Five vectors of raw bit patterns are built once, before main, by generators with fixed seeds,
// and the benchmarks only read them. Each vector serves two benchmarks: one passes the patterns
// straight to FormatNumber through RunFormat, the other turns them back into floating-point values
// for snprintf. All three runners count items by the size of the vector, so the times per value
// can be set side by side.
constexpr int kCount = 4096;

// Whole numbers 0 to 6, as the selector prints them, and whole numbers up to a million.
std::vector<std::uint32_t> WholeSingles() {
    std::mt19937 random(1);
    std::vector<std::uint32_t> v;
    for (int i = 0; i < kCount; ++i) {
        // Odd indices draw 0 to 6 and even ones 0 to 999999. All are below 2^24, so the conversion
        // to float is exact and no fraction appears.
        float f = (i & 1) ? static_cast<float>(random() % 7) : static_cast<float>(random() % 1000000);
        v.push_back(std::bit_cast<std::uint32_t>(f));
    }
    return v;
}

// Singles of ordinary size: magnitudes spread evenly in the exponent from 1e-4 to 1e8.
std::vector<std::uint32_t> OrdinarySingles() {
    std::mt19937 random(2);
    // Drawing the exponent rather than the value gives each decade an equal share: about as many
    // values lie between 1e-4 and 1e-3 as between 1e7 and 1e8.
    std::uniform_real_distribution<double> exponent(-4.0, 8.0);
    std::vector<std::uint32_t> v;
    for (int i = 0; i < kCount; ++i) {
        float f = static_cast<float>(std::pow(10.0, exponent(random)));
        v.push_back(std::bit_cast<std::uint32_t>((i & 1) ? -f : f));
    }
    return v;
}

// Any finite single: every exponent equally likely.
std::vector<std::uint32_t> AnySingles() {
    std::mt19937 random(3);
    std::vector<std::uint32_t> v;
    while (v.size() < kCount) {
        std::uint32_t bits = static_cast<std::uint32_t>(random());
        // An exponent field of all ones means infinity or NaN. 0x7F800000 gives 0xFF and is
        // dropped, 0x7F7FFFFF gives 0xFE and stays; zeros and subnormals, with field 0, stay too.
        // About one draw in 256 is lost, hence the loop on the size.
        if (((bits >> 23) & 0xFF) != 0xFF) v.push_back(bits);
    }
    return v;
}

// Magnitudes from 1e-5 to 1e15, spread evenly in the exponent, with every second value negative.
std::vector<std::uint64_t> OrdinaryDoubles() {
    std::mt19937_64 random(4);
    std::uniform_real_distribution<double> exponent(-5.0, 15.0);
    std::vector<std::uint64_t> v;
    for (int i = 0; i < kCount; ++i) {
        double d = std::pow(10.0, exponent(random));
        v.push_back(std::bit_cast<std::uint64_t>((i & 1) ? -d : d));
    }
    return v;
}

std::vector<std::uint64_t> AnyDoubles() {
    std::mt19937_64 random(5);
    std::vector<std::uint64_t> v;
    while (v.size() < kCount) {
        std::uint64_t bits = random();
        // The same test for doubles, whose exponent field is 11 bits wide above 52 fraction bits;
        // about one draw in 2048 is dropped.
        if (((bits >> 52) & 0x7FF) != 0x7FF) v.push_back(bits);
    }
    return v;
}

// Bits follows from the vector, and kind has to agree with it: Single for 32-bit patterns, Double
// for 64-bit ones.
template <class Bits>
void RunFormat(benchmark::State& state, const std::vector<Bits>& values, NumberKind kind) {
    NumberText text;
    for (auto _ : state) {
        for (Bits bits : values) {
            FormatNumber(bits, kind, text);
            // Marks the text as used, so that the compiler cannot drop the formatting as dead
            // work.
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void RunSnprintfSingle(benchmark::State& state, const std::vector<std::uint32_t>& values) {
    // The longest result, such as -1.234567E-38, takes 13 characters and the terminator.
    char buffer[32];
    for (auto _ : state) {
        for (std::uint32_t bits : values) {
            std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(std::bit_cast<float>(bits)));
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void RunSnprintfDouble(benchmark::State& state, const std::vector<std::uint64_t>& values) {
    // Up to 23 characters and the terminator, as in -1.234567890123456E-308.
    char buffer[32];
    for (auto _ : state) {
        for (std::uint64_t bits : values) {
            std::snprintf(buffer, sizeof buffer, "%.16G", std::bit_cast<double>(bits));
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

// Within one source file such objects are initialized in order before main, so generating the
// values is never part of a timing.
const std::vector<std::uint32_t> kWholeSingles = WholeSingles();
const std::vector<std::uint32_t> kOrdinarySingles = OrdinarySingles();
const std::vector<std::uint32_t> kAnySingles = AnySingles();
const std::vector<std::uint64_t> kOrdinaryDoubles = OrdinaryDoubles();
const std::vector<std::uint64_t> kAnyDoubles = AnyDoubles();

void BM_FormatNumber_WholeSingles(benchmark::State& s) { RunFormat(s, kWholeSingles, NumberKind::Single); }
void BM_Snprintf7G_WholeSingles(benchmark::State& s) { RunSnprintfSingle(s, kWholeSingles); }
void BM_FormatNumber_OrdinarySingles(benchmark::State& s) { RunFormat(s, kOrdinarySingles, NumberKind::Single); }
void BM_Snprintf7G_OrdinarySingles(benchmark::State& s) { RunSnprintfSingle(s, kOrdinarySingles); }
void BM_FormatNumber_AnySingles(benchmark::State& s) { RunFormat(s, kAnySingles, NumberKind::Single); }
void BM_Snprintf7G_AnySingles(benchmark::State& s) { RunSnprintfSingle(s, kAnySingles); }
void BM_FormatNumber_OrdinaryDoubles(benchmark::State& s) { RunFormat(s, kOrdinaryDoubles, NumberKind::Double); }
void BM_Snprintf16G_OrdinaryDoubles(benchmark::State& s) { RunSnprintfDouble(s, kOrdinaryDoubles); }
void BM_FormatNumber_AnyDoubles(benchmark::State& s) { RunFormat(s, kAnyDoubles, NumberKind::Double); }
void BM_Snprintf16G_AnyDoubles(benchmark::State& s) { RunSnprintfDouble(s, kAnyDoubles); }

// Registered in pairs, so that the two results for a set stand next to each other in the report.
BENCHMARK(BM_FormatNumber_WholeSingles);
BENCHMARK(BM_Snprintf7G_WholeSingles);
BENCHMARK(BM_FormatNumber_OrdinarySingles);
BENCHMARK(BM_Snprintf7G_OrdinarySingles);
BENCHMARK(BM_FormatNumber_AnySingles);
BENCHMARK(BM_Snprintf7G_AnySingles);
BENCHMARK(BM_FormatNumber_OrdinaryDoubles);
BENCHMARK(BM_Snprintf16G_OrdinaryDoubles);
BENCHMARK(BM_FormatNumber_AnyDoubles);
BENCHMARK(BM_Snprintf16G_AnyDoubles);

}  // namespace
