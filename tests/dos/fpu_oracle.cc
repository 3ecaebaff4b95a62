// The host's side of the x87 test: writes cases for PLATTEST's "fpu" part
// and, for each, the result the host CPU (SSE, every exception masked,
// rounding to nearest) gives. Built and run on the host by test_dos.sh.
//
//   fpu_oracle SEED COUNT CASES EXPECTED
//
// Each line of CASES is an operation letter and hexadecimal operands:
//   A a b   single a + b          E a b   a == b (1 or 0)
//   I a     single to int32       F i     int32 to single
//   D a     single to double      S d     double to single
// EXPECTED holds "letter result" per case and "cases N" at the end, as
// PLATTEST writes them. Additions of two NaNs are left out: the x87 and
// SSE pick different NaNs there, and neither choice is the platform's.
#include <immintrin.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::uint32_t Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
float Single(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
std::uint64_t Bits(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}
double Double(std::uint64_t u) {
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
bool IsNaN(std::uint32_t u) { return (u & 0x7F800000) == 0x7F800000 && (u & 0x007FFFFF); }

const std::uint32_t SingleEdges[] = {
    0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x007FFFFF, 0x00800000, 0x3F800000, 0xBF800000,
    0x3F000000, 0x3FC00000, 0x40200000, 0x4B000000, 0x4AFFFFFF, 0x4B7FFFFF, 0x4EFFFFFF, 0x4F000000,
    0xCF000000, 0xCF000001, 0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000,
    0x7FA00000, 0x7F800001, 0x40C00000, 0x3EAAAAAB, 0x33800000, 0x34000000, 0x3F7FFFFF, 0x3F800001,
};

// Random singles spread over every exponent, with the edge cases mixed in.
std::uint32_t RandomSingle(std::mt19937_64& rng) {
    switch (rng() % 8) {
    case 0: return SingleEdges[rng() % (sizeof(SingleEdges) / 4)];
    case 1: return static_cast<std::uint32_t>(rng());
    case 2: {  // small integers and halves, where rounding ties live
        std::int32_t n = static_cast<std::int32_t>(rng() % 2001) - 1000;
        return Bits(static_cast<float>(n) / 2.0f);
    }
    default: {  // exponents near 1, where additions round
        std::uint32_t exponent = 100 + static_cast<std::uint32_t>(rng() % 56);
        return static_cast<std::uint32_t>((rng() & 0x807FFFFF) | exponent << 23);
    }
    }
}

std::uint64_t RandomDouble(std::mt19937_64& rng) {
    switch (rng() % 6) {
    case 0: return Bits(static_cast<double>(Single(RandomSingle(rng))));
    case 1: return rng();
    case 2: {  // around the single range's ends and its subnormals
        std::uint64_t exponents[] = {1023 - 126, 1023 - 149, 1023 - 150, 1023 + 127, 1023 + 128, 0x7FF, 0};
        std::uint64_t e = exponents[rng() % 7];
        return (rng() & 0x800FFFFFFFFFFFFFull) | e << 52;
    }
    default: {
        std::uint64_t e = 1023 - 40 + rng() % 80;
        return (rng() & 0x800FFFFFFFFFFFFFull) | e << 52;
    }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: fpu_oracle SEED COUNT CASES EXPECTED\n");
        return 2;
    }
    std::mt19937_64 rng(std::strtoull(argv[1], nullptr, 10));
    long count = std::strtol(argv[2], nullptr, 10);
    FILE* cases = std::fopen(argv[3], "wb");
    FILE* expected = std::fopen(argv[4], "wb");
    if (!cases || !expected) return 2;
    const char ops[] = "AEIFDS";
    long written = 0;
    for (long i = 0; i < count; ++i) {
        char op = ops[i % 6];
        switch (op) {
        case 'A': {
            std::uint32_t a = RandomSingle(rng), b = RandomSingle(rng);
            if (IsNaN(a) && IsNaN(b)) b = 0x3F800000;
            volatile float x = Single(a), y = Single(b);
            std::fprintf(cases, "A %08" PRIX32 " %08" PRIX32 "\r\n", a, b);
            std::fprintf(expected, "A %08" PRIX32 "\r\n", Bits(static_cast<float>(x + y)));
            break;
        }
        case 'E': {
            std::uint32_t a = RandomSingle(rng);
            std::uint32_t b = rng() % 3 == 0 ? a : rng() % 2 ? (a ^ 0x80000000) : RandomSingle(rng);
            volatile float x = Single(a), y = Single(b);
            std::fprintf(cases, "E %08" PRIX32 " %08" PRIX32 "\r\n", a, b);
            std::fprintf(expected, "E %d\r\n", x == y ? 1 : 0);
            break;
        }
        case 'I': {
            std::uint32_t a = RandomSingle(rng);
            std::int32_t r = _mm_cvtss_si32(_mm_set_ss(Single(a)));
            std::fprintf(cases, "I %08" PRIX32 "\r\n", a);
            std::fprintf(expected, "I %08" PRIX32 "\r\n", static_cast<std::uint32_t>(r));
            break;
        }
        case 'F': {
            std::uint32_t a = rng() % 2 ? static_cast<std::uint32_t>(rng())
                                        : static_cast<std::uint32_t>(static_cast<std::int32_t>(rng() % 0x2000000) - 0x1000000);
            volatile std::int32_t n = static_cast<std::int32_t>(a);
            std::fprintf(cases, "F %08" PRIX32 "\r\n", a);
            std::fprintf(expected, "F %08" PRIX32 "\r\n", Bits(static_cast<float>(n)));
            break;
        }
        case 'D': {
            std::uint32_t a = RandomSingle(rng);
            volatile float x = Single(a);
            std::fprintf(cases, "D %08" PRIX32 "\r\n", a);
            std::fprintf(expected, "D %016" PRIX64 "\r\n", Bits(static_cast<double>(x)));
            break;
        }
        case 'S': {
            std::uint64_t d = RandomDouble(rng);
            volatile double x = Double(d);
            std::fprintf(cases, "S %016" PRIX64 "\r\n", d);
            std::fprintf(expected, "S %08" PRIX32 "\r\n", Bits(static_cast<float>(x)));
            break;
        }
        }
        ++written;
    }
    std::fprintf(expected, "cases %ld\r\n", written);
    return std::fclose(cases) == 0 && std::fclose(expected) == 0 ? 0 : 1;
}
