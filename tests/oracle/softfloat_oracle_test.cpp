// The software floating-point path against the host's SSE unit over millions
// of drawn operands, results and flags bit for bit (on x86: elsewhere the
// hardware number path is the software path's oracle, in fpu_oracle_test). The draws lean towards
// the classes where arithmetic goes wrong: zeros of both signs, denormals,
// infinities, NaNs, exponents at the edges of the ranges, halfway cases.
#include "runtime/number/softfloat.h"
#include "tests/support/sse_reference.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#if KAV_HOST_SSE

namespace {

constexpr long Draws = 12'000'000;  // per operation
constexpr std::uint64_t Seed = 0x6B61760000000001u;

using namespace sse;

// ---- Drawing operands ----

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {  // splitmix64
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }

private:
    std::uint64_t state_;
};

// Fractions that sit on rounding edges: none, all ones, one bit, a random
// low or high run, or anything.
std::uint64_t DrawFraction(Random& random, std::uint32_t width) {
    std::uint64_t all = (std::uint64_t{1} << width) - 1;
    std::uint64_t bits = random.Next() & all;
    switch (random.Below(8)) {
    case 0: return 0;
    case 1: return all;
    case 2: return std::uint64_t{1} << random.Below(width);
    case 3: return bits >> random.Below(width);                    // only low bits
    case 4: return bits & ~(all >> random.Below(width + 1));       // only high bits
    case 5: return all ^ (std::uint64_t{1} << random.Below(width));
    default: return bits;
    }
}

// Single exponent fields where the operations change behaviour: denormals,
// the normal edges, around 1, the integer range (2^23, 2^24, 2^31), overflow.
constexpr std::array<std::uint32_t, 20> SingleEdgeFields = {
    0, 1, 2, 3, 24, 25, 26, 125, 126, 127, 128, 149, 150, 151, 157, 158, 159, 252, 253, 254};

std::uint32_t DrawSingle(Random& random) {
    std::uint32_t sign = random.Below(2) ? 0x80000000u : 0;
    std::uint32_t fraction = static_cast<std::uint32_t>(DrawFraction(random, 23));
    switch (random.Below(16)) {
    case 0: return sign;                                          // zero
    case 1: return sign | (fraction ? fraction : 1);              // denormal
    case 2: return sign | 0x7F800000u;                            // infinity
    case 3: return sign | 0x7F800000u | (fraction ? fraction : 1);  // NaN, quiet or signalling
    case 4:
    case 5:
    case 6:
    case 7: return sign | SingleEdgeFields[random.Below(SingleEdgeFields.size())] << 23 | fraction;
    case 8:
    case 9: return sign | random.Below(256) << 23 | fraction;     // any exponent
    default: return static_cast<std::uint32_t>(random.Next());    // any bits
    }
}

// The second operand of a sum: independent, or close to the first in
// exponent (long carries and rounding), or nearly its negation (cancellation).
std::uint32_t DrawPartner(Random& random, std::uint32_t a) {
    switch (random.Below(4)) {
    case 0: {
        int field = static_cast<int>(a >> 23 & 0xFF) - static_cast<int>(random.Below(28));
        if (field < 0) field = 0;
        std::uint32_t sign = random.Below(2) ? 0x80000000u : 0;
        return sign | static_cast<std::uint32_t>(field) << 23 | static_cast<std::uint32_t>(DrawFraction(random, 23));
    }
    case 1: return (a ^ 0x80000000u) + random.Below(9) - 4;
    default: return DrawSingle(random);
    }
}

std::int32_t DrawInt32(Random& random) {
    std::uint32_t bits = static_cast<std::uint32_t>(random.Next());
    switch (random.Below(6)) {
    case 0: return static_cast<std::int32_t>(bits >> random.Below(32));  // any magnitude
    case 1: return -static_cast<std::int32_t>(bits >> (1 + random.Below(31)));
    case 2: {
        // A 24-bit significand with exactly half a unit below it, or a unit off.
        std::uint32_t shift = 1 + random.Below(7);
        std::uint32_t top = (bits >> 8) | 0x800000u;
        std::int32_t n = static_cast<std::int32_t>((top << shift >> 1) + (1u << (shift - 1) >> 1));
        n += static_cast<std::int32_t>(random.Below(3)) - 1;
        return random.Below(2) ? -n : n;
    }
    case 3: return static_cast<std::int32_t>(0x80000000u + random.Below(300));
    case 4: return static_cast<std::int32_t>(0x7FFFFFFFu - random.Below(300));
    default: return static_cast<std::int32_t>(bits);
    }
}

std::uint64_t DrawDouble(Random& random) {
    std::uint64_t sign = random.Below(2) ? 0x8000000000000000u : 0;
    std::uint64_t fraction = DrawFraction(random, 52);
    switch (random.Below(16)) {
    case 0: return sign;
    case 1: return sign | (fraction ? fraction : 1);                          // denormal double
    case 2: return sign | 0x7FF0000000000000u;
    case 3: return sign | 0x7FF0000000000000u | (fraction ? fraction : 1);    // NaN
    case 4:
    case 5:
    case 6: {
        // Around the single denormal range (2^-150 .. 2^-126) and overflow (2^128).
        std::uint64_t field = random.Below(2) ? 1023 - 152 + random.Below(29) : 1023 + 125 + random.Below(5);
        return sign | field << 52 | fraction;
    }
    case 7:
    case 8: {
        // Halfway between two singles, or one unit of the double off it.
        std::uint64_t field = 1023 - 155 + random.Below(290);
        std::uint64_t top = (random.Next() & 0x7FFFFFu) << 29;
        std::uint64_t half = std::uint64_t{1} << 28;
        return sign | field << 52 | (top + half + random.Below(3) - 1);
    }
    case 9: return sign | static_cast<std::uint64_t>(random.Below(2048)) << 52 | fraction;
    default: return random.Next();
    }
}

// ---- Comparing ----

std::string Hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

// How the operands of a mismatch are shown.
enum class Operands { OneSingle, TwoSingles, OneInt32, OneDouble };

std::string Show(Operands kind, std::uint64_t a, std::uint64_t b) {
    switch (kind) {
    case Operands::TwoSingles: return Hex(a) + ", " + Hex(b);
    case Operands::OneInt32: return std::to_string(static_cast<std::int32_t>(a));
    default: return Hex(a);
    }
}

// Counts the draws where software and host differ, shows the first few, and
// counts which flags the host raised so that a draw that never reaches a
// class shows up.
class Tally {
public:
    Tally(const char* operation, Operands kind) : operation_(operation), kind_(kind) {}

    template <typename T>
    void Compare(std::uint64_t a, std::uint64_t b, std::uint64_t softValue, std::uint8_t softFlags,
                 Hardware<T> hardware) {
        // The host's result as the same unsigned bits as the soft one.
        struct {
            std::uint64_t value;
            std::uint8_t flags;
        } host{0, hardware.flags};
        if constexpr (std::is_same_v<T, bool>) {
            host.value = hardware.value;
        } else {
            host.value = static_cast<std::make_unsigned_t<T>>(hardware.value);
        }
        ++count_;
        for (std::size_t bit = 0; bit < 6; ++bit) {
            if (host.flags & (1 << bit)) ++raised_[bit];
        }
        if (softValue == host.value && softFlags == host.flags) return;
        if (++mismatches_ <= 10) {
            ADD_FAILURE() << operation_ << "(" << Show(kind_, a, b) << "): soft " << Hex(softValue) << " flags "
                          << Hex(softFlags) << ", host " << Hex(host.value) << " flags " << Hex(host.flags);
        }
    }

    void ExpectAllAgreed(long atLeast) const {
        EXPECT_GE(count_, atLeast);
        EXPECT_EQ(mismatches_, 0) << operation_ << ": " << mismatches_ << " of " << count_ << " differ";
    }
    // Each flag in `flags` must have come up in at least a thousand draws.
    void ExpectReached(std::uint8_t flags) const {
        for (std::size_t bit = 0; bit < 6; ++bit) {
            if (flags & (1 << bit)) {
                EXPECT_GE(raised_[bit], 1000) << operation_ << " flag " << Hex(1 << bit);
            }
        }
    }

private:
    const char* operation_;
    Operands kind_;
    long count_ = 0;
    long mismatches_ = 0;
    std::array<long, 6> raised_{};
};

constexpr std::uint8_t AllButDivide = soft::FlagInvalid | soft::FlagDenormal | soft::FlagOverflow |
                                      soft::FlagUnderflow | soft::FlagPrecision;

// One draw of an operation: the software's result and flags against the
// host's. Gives whether the result was "equal", for the comparison.
using Draw = bool (*)(Random& random, Tally& tally);

struct OracleCase {
    const char* operation;
    Operands operands;
    std::uint64_t seed;
    Draw draw;
    std::uint8_t reached;  // flags the draws must raise often
    long equalAtLeast;     // draws that compare equal
};

// The second operand of a comparison: itself, its negation (zeros of both
// signs), or a partner.
std::uint32_t DrawComparand(Random& random, std::uint32_t a) {
    switch (random.Below(4)) {
    case 0: return a;
    case 1: return a ^ 0x80000000u;
    default: return DrawPartner(random, a);
    }
}

const OracleCase OracleCases[] = {
    // A sum below 2^-126 is always exact, so it never underflows.
    {"SingleAdd", Operands::TwoSingles, Seed, [](Random& random, Tally& tally) {
         std::uint32_t a = DrawSingle(random);
         std::uint32_t b = DrawPartner(random, a);
         if (random.Below(2)) std::swap(a, b);
         std::uint8_t flags = 0;
         std::uint32_t r = soft::SingleAdd(a, b, &flags);
         tally.Compare(a, b, r, flags, HostAdd(a, b));
         return false;
     }, AllButDivide & ~soft::FlagUnderflow, 0},
    {"SingleEqual", Operands::TwoSingles, Seed + 1, [](Random& random, Tally& tally) {
         std::uint32_t a = DrawSingle(random);
         std::uint32_t b = DrawComparand(random, a);
         std::uint8_t flags = 0;
         bool r = soft::SingleEqual(a, b, &flags);
         tally.Compare(a, b, r, flags, HostEqual(a, b));
         return r;
     }, soft::FlagInvalid | soft::FlagDenormal, Draws / 10},
    {"SingleToInt32", Operands::OneSingle, Seed + 2, [](Random& random, Tally& tally) {
         std::uint32_t a = DrawSingle(random);
         std::uint8_t flags = 0;
         std::int32_t r = soft::SingleToInt32(a, &flags);
         tally.Compare(a, 0, static_cast<std::uint32_t>(r), flags, HostToInt32(a));
         return false;
     }, soft::FlagInvalid | soft::FlagPrecision, 0},
    {"Int32ToSingle", Operands::OneInt32, Seed + 3, [](Random& random, Tally& tally) {
         std::int32_t a = DrawInt32(random);
         std::uint8_t flags = 0;
         std::uint32_t r = soft::Int32ToSingle(a, &flags);
         tally.Compare(static_cast<std::uint32_t>(a), 0, r, flags, HostToSingle(a));
         return false;
     }, soft::FlagPrecision, 0},
    {"SingleToDouble", Operands::OneSingle, Seed + 4, [](Random& random, Tally& tally) {
         std::uint32_t a = DrawSingle(random);
         std::uint8_t flags = 0;
         std::uint64_t r = soft::SingleToDouble(a, &flags);
         tally.Compare(a, 0, r, flags, HostSingleToDouble(a));
         return false;
     }, soft::FlagInvalid | soft::FlagDenormal, 0},
    {"DoubleToSingle", Operands::OneDouble, Seed + 5, [](Random& random, Tally& tally) {
         std::uint64_t a = DrawDouble(random);
         std::uint8_t flags = 0;
         std::uint32_t r = soft::DoubleToSingle(a, &flags);
         tally.Compare(a, 0, r, flags, HostDoubleToSingle(a));
         return false;
     }, AllButDivide, 0},
};

class SoftFloatAgainstTheHost : public ::testing::TestWithParam<OracleCase> {};

TEST_P(SoftFloatAgainstTheHost, AgreesWithTheHost) {
    const OracleCase& c = GetParam();
    Random random(c.seed);
    Tally tally(c.operation, c.operands);
    long equal = 0;
    for (long i = 0; i < Draws; ++i) equal += c.draw(random, tally);
    tally.ExpectAllAgreed(Draws);
    tally.ExpectReached(c.reached);
    EXPECT_GE(equal, c.equalAtLeast);
}

INSTANTIATE_TEST_SUITE_P(EachOperation, SoftFloatAgainstTheHost, ::testing::ValuesIn(OracleCases),
                         [](const ::testing::TestParamInfo<OracleCase>& each) { return each.param.operation; });

// One single pattern in 257, through every exponent and every residue of the
// low bits: widened, then narrowed back, each step against the host. The
// round trip must be the identity, NaNs coming back quiet.
TEST(SoftFloatOracle, SinglesOnAStrideSurviveTheRoundTripThroughDouble) {
    constexpr std::uint64_t Stride = 257;
    Tally widen("SingleToDouble", Operands::OneSingle);
    Tally narrow("DoubleToSingle", Operands::OneDouble);
    long broken = 0;
    for (std::uint64_t pattern = 0; pattern <= 0xFFFFFFFFu; pattern += Stride) {
        std::uint32_t a = static_cast<std::uint32_t>(pattern);
        std::uint8_t flags = 0;
        std::uint64_t wide = soft::SingleToDouble(a, &flags);
        widen.Compare(a, 0, wide, flags, HostSingleToDouble(a));
        flags = 0;
        std::uint32_t back = soft::DoubleToSingle(wide, &flags);
        narrow.Compare(wide, 0, back, flags, HostDoubleToSingle(wide));
        bool nan = (a & 0x7FFFFFFFu) > 0x7F800000u;
        if (back != (nan ? a | 0x400000u : a) && ++broken <= 10) ADD_FAILURE() << "round trip of " << Hex(a);
    }
    widen.ExpectAllAgreed(0xFFFFFFFFu / Stride);
    narrow.ExpectAllAgreed(0xFFFFFFFFu / Stride);
    EXPECT_EQ(broken, 0);
}

// ---- The coprocessor path: the x87 instructions KAV.COM's hardware path runs ----

// Control word 1332h (to nearest, 64-bit precision) with every exception
// masked, so that a draw that would fault on DOS gives its masked result.
class CoprocessorMode {
public:
    CoprocessorMode() {
        asm volatile("fnstcw %0" : "=m"(saved_));
        std::uint16_t masked = 0x1332 | 0x3F;
        asm volatile("fnclex\n\tfldcw %0" : : "m"(masked));
    }
    ~CoprocessorMode() { asm volatile("fnclex\n\tfldcw %0" : : "m"(saved_)); }

private:
    std::uint16_t saved_;
};

std::uint32_t X87Add(std::uint32_t a, std::uint32_t b) {
    std::uint32_t r;
    asm volatile("flds %1\n\tfadds %2\n\tfstps %0" : "=m"(r) : "m"(a), "m"(b));
    return r;
}
bool X87Equal(std::uint32_t a, std::uint32_t b) {
    std::uint16_t status;
    asm volatile("flds %1\n\tflds %2\n\tfucompp\n\tfnstsw %0" : "=a"(status) : "m"(a), "m"(b));
    return (status & 0x4500) == 0x4000;  // C3 alone: equal, ordered
}
std::int32_t X87ToInt32(std::uint32_t a) {
    std::int32_t r;
    asm volatile("flds %1\n\tfistpl %0" : "=m"(r) : "m"(a));
    return r;
}
std::uint32_t X87ToSingle(std::int32_t a) {
    std::uint32_t r;
    asm volatile("fildl %1\n\tfstps %0" : "=m"(r) : "m"(a));
    return r;
}
std::uint64_t X87SingleToDouble(std::uint32_t a) {
    std::uint64_t r;
    asm volatile("flds %1\n\tfstpl %0" : "=m"(r) : "m"(a));
    return r;
}
std::uint32_t X87DoubleToSingle(std::uint64_t a) {
    std::uint32_t r;
    asm volatile("fldl %1\n\tfstps %0" : "=m"(r) : "m"(a));
    return r;
}

bool IsNaN(std::uint32_t a) { return (a & 0x7FFFFFFFu) > 0x7F800000u; }

// The coprocessor gives the same bits as the software path for every
// operation, with one exception of its own: of two NaN operands a sum keeps
// the quiet one, or the one with the larger payload, where SSE (and so the
// software path) keeps the first. Both give a quiet NaN there.
TEST(SoftFloatOracle, TheCoprocessorGivesTheSameBits) {
    CoprocessorMode mode;
    Random random(Seed + 6);
    long mismatches = 0, nanPairs = 0;
    auto expect = [&mismatches](bool same, const char* operation, std::uint64_t operand) {
        if (!same && ++mismatches <= 10) ADD_FAILURE() << operation << "(" << Hex(operand) << ") differs from the x87";
    };
    for (long i = 0; i < Draws; ++i) {
        std::uint32_t a = DrawSingle(random);
        std::uint32_t b = DrawPartner(random, a);
        std::int32_t n = DrawInt32(random);
        std::uint64_t d = DrawDouble(random);
        std::uint8_t flags = 0;
        std::uint32_t sum = soft::SingleAdd(a, b, &flags);
        if (IsNaN(a) && IsNaN(b)) {
            ++nanPairs;
            expect(IsNaN(sum) && (sum & 0x400000u) && IsNaN(X87Add(a, b)), "SingleAdd of two NaNs", a);
        } else {
            expect(sum == X87Add(a, b), "SingleAdd", (std::uint64_t{a} << 32) | b);
        }
        expect(soft::SingleEqual(a, b, &flags) == X87Equal(a, b), "SingleEqual", (std::uint64_t{a} << 32) | b);
        expect(soft::SingleToInt32(a, &flags) == X87ToInt32(a), "SingleToInt32", a);
        expect(soft::Int32ToSingle(n, &flags) == X87ToSingle(n), "Int32ToSingle", static_cast<std::uint32_t>(n));
        expect(soft::SingleToDouble(a, &flags) == X87SingleToDouble(a), "SingleToDouble", a);
        expect(soft::DoubleToSingle(d, &flags) == X87DoubleToSingle(d), "DoubleToSingle", d);
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GE(nanPairs, 1000);
}

}  // namespace

#endif
