// The packer of KAV.COM's image: an LZ77 block in a byte-aligned format of
// our own, parsed optimally, that the entry (platform/dos/unpack.inc)
// unpacks from the top down, in place.
//
//   dos-pack IMAGE OUT [INPUT_AT OUTPUT_AT]   packs IMAGE into OUT
//   dos-pack fixture FILE                      writes the unpacker test's data
//
// OUT is the block's length (a little-endian word), then the block. Given
// INPUT_AT (where OUT lies in memory) and OUTPUT_AT (where the image is to
// lie), the packer unpacks OUT the way the entry does, in one 64 KB segment
// where both overlap, and fails unless that gives the image back.
//
// The format, read from the block's last byte down and written from the
// image's last byte down, so that a match's source lies above its target:
// sequences, each
//   a token: bits 7-4 the number of literals (15: more bytes follow the
//            token), bit 3 set for a two-byte offset, bits 2-0 the match
//            length less 3 (7: more bytes follow the offset);
//   the literal count's further bytes, added while they are 255;
//   the literals;
//   the offset less 1, in one byte, or in two (the high byte first);
//   the match length's further bytes, added while they are 255.
// The last sequence has 15 literals or more, and ends after them at the
// block's first byte: the unpacker looks for the end only after a long
// run of literals.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int MinMatch = 3;
// The token's fields: code has many runs of literals longer than 7 and
// few matches longer than 9 (four bits and three are 35 bytes and 17
// sequences fewer than three and four).
constexpr int LiteralField = 15;
constexpr int MatchField = 7;
constexpr int LongOffsetBit = 0x08;
constexpr int LiteralShift = 4;
constexpr int MaxOffset = 65536;
constexpr int ShortOffset = 256;
// What a sequence costs beside its bytes, 1024 being a byte: the
// unpacker's round of its loop, some 22 instructions, against a byte more
// in the file. At more than a byte, three literals are taken rather than a
// three-byte match with a one-byte offset: the block grows by 5% and has
// 30% fewer sequences, which makes a whole run of KAV.COM 17% quicker
// (bench/dos_startup.sh).
constexpr std::int64_t SequenceCost = 1100;
// Below a byte, a three-byte match with a one-byte offset is taken rather
// than three literals: each such sequence is a byte less and a round of
// the loop more (about 19 cycles). Taken over the first CheapPercent of
// the image in unpacking order (its top), that makes KAV.COM 470 bytes
// smaller and a whole run about 9,200 cycles slower (78,400), within the
// start-up budget of 81,000; taken over all of it, 604 bytes and some
// 11,800 cycles, at the budget's edge.
constexpr std::int64_t CheapSequenceCost = 1000;
constexpr int CheapPercent = 80;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "dos-pack: %s\n", what);
    std::exit(1);
}

// Bytes that a count beyond its token field takes: 0, or one per 255 and one more.
int ExtraBytes(int count, int field) { return count < field ? 0 : (count - field) / 255 + 1; }

void PutCount(Bytes& out, int count, int field) {
    if (count < field) return;
    for (count -= field; count >= 255; count -= 255) out.push_back(255);
    out.push_back(static_cast<std::uint8_t>(count));
}

struct Match {
    int offset;
    int length;
};

// The optimal parse: the fewest bytes, sequences weighed as above (each
// costs the unpacker a round of its loop).
Bytes Pack(const Bytes& data, std::size_t& sequences) {
    const int n = static_cast<int>(data.size());
    // For each position, the matches worth having: by rising offset, each
    // longer than every nearer one.
    std::vector<std::vector<Match>> matches(n);
    std::vector<int> longest(n, 0);
    for (int offset = 1; offset <= std::min(n - 1, MaxOffset); ++offset) {
        int length = 0;
        for (int j = n - 1; j >= offset; --j) {
            length = data[j] == data[j - offset] ? length + 1 : 0;
            if (length >= MinMatch && length > longest[j]) {
                longest[j] = length;
                matches[j].push_back({offset, length});
            }
        }
    }
    // cost[i]: the suffix from i encoded as sequences; afterMatch[j]: a
    // match at j and then the suffix. Costs are bytes * 1024 + sequences.
    constexpr std::int64_t Infinite = INT64_MAX / 4;
    std::vector<std::int64_t> cost(n + 1, Infinite), afterMatch(n + 1, Infinite);
    std::vector<int> literals(n + 1, 0);
    std::vector<Match> chosen(n + 1, {0, 0});
    const int cheapEnd = static_cast<int>(static_cast<std::int64_t>(n) * CheapPercent / 100);
    for (int i = n; i >= 0; --i) {
        if (i < n) {
            int from = MinMatch;
            for (const Match& m : matches[i]) {
                int offsetBytes = m.offset <= ShortOffset ? 1 : 2;
                for (int length = from; length <= m.length; ++length) {
                    if (cost[i + length] >= Infinite) continue;
                    std::int64_t c = 1024 * (offsetBytes + ExtraBytes(length - MinMatch, MatchField)) + cost[i + length];
                    if (c < afterMatch[i]) {
                        afterMatch[i] = c;
                        chosen[i] = {m.offset, length};
                    }
                }
                from = m.length + 1;
            }
        }
        std::int64_t best = n - i >= LiteralField ? 1024 * (1 + ExtraBytes(n - i, LiteralField) + (n - i)) + 1 : Infinite;
        int bestLiterals = n - i;
        for (int count = 0; i + count < n; ++count) {
            std::int64_t c = 1024 * (1 + ExtraBytes(count, LiteralField) + count) +
                             (i < cheapEnd ? CheapSequenceCost : SequenceCost) + afterMatch[i + count];
            if (c < best) {
                best = c;
                bestLiterals = count;
            }
        }
        cost[i] = best;
        literals[i] = bestLiterals;
    }
    if (cost[0] >= Infinite) Fail("the image is shorter than the last sequence's literals");
    Bytes out;
    sequences = 0;
    for (int i = 0;; ++sequences) {
        int count = literals[i];
        bool last = i + count == n;
        Match m = last ? Match{1, MinMatch} : chosen[i + count];
        bool longOffset = m.offset > ShortOffset;
        int matchCount = m.length - MinMatch;
        out.push_back(static_cast<std::uint8_t>(std::min(count, LiteralField) << LiteralShift | (longOffset ? LongOffsetBit : 0) |
                                                std::min(matchCount, MatchField)));
        PutCount(out, count, LiteralField);
        out.insert(out.end(), data.begin() + i, data.begin() + i + count);
        if (last) break;
        if (longOffset) out.push_back(static_cast<std::uint8_t>((m.offset - 1) >> 8));
        out.push_back(static_cast<std::uint8_t>(m.offset - 1));
        PutCount(out, matchCount, MatchField);
        i += count + m.length;
    }
    return out;
}

// The entry's unpacking, on a 64 KB segment: the block lies from `bottom`
// up to below `top` (reading goes down from top - 1), the image ends below
// `end`. Fails when a write would reach a byte of the block not yet read,
// or reading runs past the block.
void Unpack(std::vector<std::uint8_t>& memory, int bottom, int top, int end) {
    int si = top - 1, di = end - 1;
    auto read = [&]() {
        if (si < bottom) Fail("the block ends inside a sequence");
        return memory[si--];
    };
    auto write = [&](std::uint8_t b) {
        if (di < 0) Fail("the image runs below the segment");
        if (di >= bottom && di <= si) Fail("unpacking in place would overwrite a byte not yet read");
        memory[di--] = b;
    };
    for (;;) {
        std::uint8_t token = read();
        int literalCount = token >> LiteralShift;
        bool extended = literalCount == LiteralField;
        if (extended)
            for (std::uint8_t b = 255; b == 255;) literalCount += b = read();
        while (literalCount--) write(read());
        if (extended && si < bottom) return;
        int offset = 0;
        if (token & LongOffsetBit) offset = read() << 8;
        offset += read() + 1;
        int length = token & MatchField;
        if (length == MatchField)
            for (std::uint8_t b = 255; b == 255;) length += b = read();
        length += MinMatch;
        if (di + offset >= static_cast<int>(memory.size())) Fail("a match reaches above the segment");
        while (length--) write(memory[di + offset]);
    }
}

Bytes ReadFile(const char* name) {
    std::FILE* f = std::fopen(name, "rb");
    if (!f) Fail("cannot read the image");
    Bytes data;
    for (int c; (c = std::fgetc(f)) != EOF;) data.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    return data;
}

void WriteFile(const char* name, const Bytes& data) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0)
        Fail("cannot write the output");
}

// The unpacker test's data: a long literal run (a multi-byte count), a long
// match far back, a long run of one byte (offset 1), short matches with
// one-byte and two-byte offsets, and literals at the end.
Bytes Fixture() {
    Bytes data;
    std::uint32_t state = 12345;
    auto noise = [&]() {
        state = state * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(state >> 16);
    };
    for (int i = 0; i < 700; ++i) data.push_back(noise());
    for (int i = 0; i < 900; ++i) data.push_back(data[i]);
    for (int i = 0; i < 600; ++i) data.push_back(0xAA);
    for (int k = 0; k < 40; ++k) {
        for (int i = 0; i < 5; ++i) data.push_back(noise());
        std::size_t from = data.size() - (k % 2 ? 100 : 1500);
        for (int i = 0; i < 3 + k; ++i) data.push_back(data[from + i]);
    }
    for (int i = 0; i < 300; ++i) data.push_back(noise());
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "fixture") {
        WriteFile(argv[2], Fixture());
        return 0;
    }
    if (argc != 3 && argc != 5) Fail("usage: dos-pack IMAGE OUT [INPUT_AT OUTPUT_AT] | dos-pack fixture FILE");
    Bytes image = ReadFile(argv[1]);
    if (image.empty()) Fail("the image is empty");
    Bytes reversed(image.rbegin(), image.rend());
    std::size_t sequences;
    Bytes block = Pack(reversed, sequences);
    if (block.size() > 0xFFFF) Fail("the block is longer than 65535 bytes");
    // As it lies in memory: the length word, then the block stored backwards.
    Bytes out{static_cast<std::uint8_t>(block.size()), static_cast<std::uint8_t>(block.size() >> 8)};
    out.insert(out.end(), block.rbegin(), block.rend());

    int inputAt = 0, outputAt = 0x10000 - static_cast<int>(image.size());
    if (argc == 5) {
        inputAt = static_cast<int>(std::strtol(argv[3], nullptr, 0));
        outputAt = static_cast<int>(std::strtol(argv[4], nullptr, 0));
    } else if (out.size() > static_cast<std::size_t>(outputAt)) {
        Fail("the block and the image do not fit one segment side by side");
    }
    std::vector<std::uint8_t> memory(0x10000, 0);
    if (inputAt + out.size() > memory.size() || outputAt + image.size() > memory.size())
        Fail("the block or the image does not fit the segment");
    std::copy(out.begin(), out.end(), memory.begin() + inputAt);
    Unpack(memory, inputAt + 2, inputAt + static_cast<int>(out.size()), outputAt + static_cast<int>(image.size()));
    if (!std::equal(image.begin(), image.end(), memory.begin() + outputAt)) Fail("unpacking does not give the image back");
    WriteFile(argv[2], out);
    std::printf("dos-pack: %zu bytes packed into %zu, %zu sequences\n", image.size(), block.size(), sequences + 1);
    return 0;
}
