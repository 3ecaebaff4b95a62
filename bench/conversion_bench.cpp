// ReadDecimal beside the host's strtod on the same texts in the same run.
// Each benchmark reads one set of 4096 texts per pass; the time per item is
// per text. Compare the medians of a run with repetitions:
//   conversion_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// The sets: the program's own two-digit date fields ("03", "95"); 17-digit
// decimals with exponents over the whole range of doubles; long texts of a
// few hundred characters, of which 255 take part.
#include "runtime/number/decimal.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCount = 4096;

std::string Digits(std::mt19937_64& random, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>('0' + random() % 10);
    return s;
}

// Fields "00" to "99" as the date text gives them: months, days and years.
std::vector<std::string> TwoDigitFields() {
    std::mt19937_64 random(1);
    std::vector<std::string> v;
    for (int i = 0; i < kCount; ++i) v.push_back(Digits(random, 2));
    return v;
}

// "d.dddddddddddddddE±x" with exponents from -300 to 300.
std::vector<std::string> SeventeenDigits() {
    std::mt19937_64 random(2);
    std::vector<std::string> v;
    for (int i = 0; i < kCount; ++i) {
        int exponent = static_cast<int>(random() % 601) - 300;
        v.push_back(Digits(random, 1) + "." + Digits(random, 16) + "E" + std::to_string(exponent));
    }
    return v;
}

// 200 to 400 digits with a point somewhere in the first hundred, and a small exponent.
std::vector<std::string> LongTexts() {
    std::mt19937_64 random(3);
    std::vector<std::string> v;
    for (int i = 0; i < kCount; ++i) {
        std::string digits = Digits(random, 200 + static_cast<int>(random() % 201));
        // Built by appending: an insert into the middle draws a false overlap
        // warning from GCC 12 (-Wrestrict).
        std::size_t point = random() % 100;
        std::string s = digits.substr(0, point);
        s += '.';
        s.append(digits, point);
        s += "E-";
        s += std::to_string(random() % 100);
        v.push_back(s);
    }
    return v;
}

const std::vector<std::string>& Texts(int set) {
    static const std::vector<std::string> sets[] = {TwoDigitFields(), SeventeenDigits(), LongTexts()};
    return sets[set];
}

void BM_ReadDecimal(benchmark::State& state) {
    const std::vector<std::string>& texts = Texts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const std::string& text : texts) {
            std::uint64_t bits;
            DecimalStatus status = ReadDecimal(reinterpret_cast<const std::uint8_t*>(text.data()),
                                               static_cast<std::uint16_t>(text.size()), &bits);
            benchmark::DoNotOptimize(status);
            benchmark::DoNotOptimize(bits);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Strtod(benchmark::State& state) {
    const std::vector<std::string>& texts = Texts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const std::string& text : texts) {
            double value = std::strtod(text.c_str(), nullptr);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void Sets(benchmark::internal::Benchmark* b) {
    b->ArgName("set");
    b->Arg(0)->Arg(1)->Arg(2);  // 0 two-digit fields, 1 seventeen digits, 2 long texts
}

BENCHMARK(BM_ReadDecimal)->Apply(Sets);
BENCHMARK(BM_Strtod)->Apply(Sets);

}  // namespace
