#include "runtime/text.h"

#include <cstring>

#include "runtime/call_site.h"
#include "runtime/failure.h"
#include "runtime/testing.h"
#include "platform/resident.h"

// The text space is a run of blocks from `spaceBegin` to `spaceTop`; each
// block is a header (the descriptor that owns it, or none when free, and the
// character count) followed by the characters. New blocks go on top;
// gathering slides the owned blocks down over the free ones.
namespace {

struct BlockHeader {
    Text* owner;
    std::uint16_t size;
};
constexpr std::uint16_t HeaderSize = sizeof(BlockHeader);

std::uint8_t* spaceBegin;
std::uint8_t* spaceTop;
std::uint8_t* spaceEnd;

Text temporaries[MaxTemporaryTexts];
std::uint32_t temporariesInUse;  // bit i: temporaries[i] is live

KAV_RESIDENT_DATA const std::uint8_t emptyChars[1] = {0};

KAV_RESIDENT BlockHeader ReadHeader(const std::uint8_t* block) {
    BlockHeader h;
    std::memcpy(&h, block, sizeof h);
    return h;
}

KAV_RESIDENT void WriteHeader(std::uint8_t* block, Text* owner, std::uint16_t size) {
    BlockHeader h{owner, size};
    std::memcpy(block, &h, sizeof h);
}

bool InTextSpace(const std::uint8_t* p) { return p >= spaceBegin && p < spaceTop; }

KAV_RESIDENT int TemporaryIndex(const Text* text) {
    if (text < temporaries || text >= temporaries + MaxTemporaryTexts) return -1;
    return static_cast<int>(text - temporaries);
}

// Marks the block that holds `text`'s characters free.
KAV_RESIDENT void FreeCharacters(Text* text) {
    if (text->length == 0 || !InTextSpace(text->chars)) return;
    std::uint8_t* block = const_cast<std::uint8_t*>(text->chars) - HeaderSize;
    BlockHeader h = ReadHeader(block);
    if (h.owner != text || h.size != text->length) RaiseFatal(TextSpaceCorrupt);
    WriteHeader(block, nullptr, h.size);
}

std::uint32_t Room() { return static_cast<std::uint32_t>(spaceEnd - spaceTop); }

// Room for `length` characters owned by `owner`, gathering first if needed.
std::uint8_t* Allocate(Text* owner, std::uint16_t length) {
    std::uint32_t need = static_cast<std::uint32_t>(HeaderSize) + length;
    if (Room() < need) PackTexts();
    if (Room() < need) RaiseError(error::OutOfStringSpace);
    std::uint8_t* block = spaceTop;
    WriteHeader(block, owner, length);
    spaceTop += need;
    return block + HeaderSize;
}

}  // namespace

Text EmptyText = {0, emptyChars};

void InitTextSpace(std::uint8_t* begin, std::uint8_t* end) {
    spaceBegin = spaceTop = begin;
    spaceEnd = end;
    temporariesInUse = 0;
}

KAV_RESIDENT bool IsTemporary(const Text* text) {
    int i = TemporaryIndex(text);
    return i >= 0 && (temporariesInUse >> i & 1u);
}

Text* NewTemporary(std::uint16_t length) {
    int free = 0;
    while (free < MaxTemporaryTexts && (temporariesInUse >> free & 1u)) ++free;
    if (free == MaxTemporaryTexts) RaiseError(error::FormulaTooComplex);
    Text* text = &temporaries[free];
    // The descriptor is claimed only once its characters have room, so a
    // failure leaves the temporaries as they were.
    text->chars = Allocate(text, length);
    text->length = length;
    temporariesInUse |= 1u << free;
    return text;
}

KAV_RESIDENT void Consume(Text* text) {
    int i = TemporaryIndex(text);
    if (i < 0 || !(temporariesInUse >> i & 1u)) return;
    FreeCharacters(text);
    temporariesInUse &= ~(1u << i);
}

KAV_RESIDENT void DropTemporaries() { temporariesInUse = 0; }

KAV_RESIDENT std::uint8_t* PackTexts(std::uint8_t* bottom) {
    std::uint8_t* from = spaceBegin;
    std::uint8_t* to = bottom && bottom < spaceBegin ? bottom : spaceBegin;
    spaceBegin = to;
    while (from < spaceTop) {
        if (static_cast<std::uint32_t>(spaceTop - from) < HeaderSize) RaiseFatal(TextSpaceCorrupt);
        BlockHeader h = ReadHeader(from);
        std::uint32_t blockSize = static_cast<std::uint32_t>(HeaderSize) + h.size;
        if (blockSize > static_cast<std::uint32_t>(spaceTop - from)) RaiseFatal(TextSpaceCorrupt);
        if (h.owner) {
            if (h.owner->chars != from + HeaderSize || h.owner->length != h.size)
                RaiseFatal(TextSpaceCorrupt);
            if (to != from) std::memmove(to, from, blockSize);
            h.owner->chars = to + HeaderSize;
            to += blockSize;
        }
        from += blockSize;
    }
    spaceTop = to;
    return spaceTop;
}

KAV_RESIDENT void SetTextSpaceEnd(std::uint8_t* end) { spaceEnd = end < spaceTop ? spaceTop : end; }

// For the tests (runtime/testing.h).
std::uint8_t* TextSpaceEnd() { return spaceEnd; }
std::uint16_t TextSpaceFree() { return static_cast<std::uint16_t>(Room()); }

int LiveTemporaries() {
    int n = 0;
    for (int i = 0; i < MaxTemporaryTexts; ++i) n += temporariesInUse >> i & 1u;
    return n;
}

namespace {

// A new text holding `count` characters of `text` from `offset` (from 0),
// or the shared empty text; the argument is consumed after the copy.
Text* Substring(Text* text, std::uint16_t offset, std::uint16_t count) {
    if (count == 0) {
        Consume(text);
        return &EmptyText;
    }
    Text* result = NewTemporary(count);
    std::memcpy(WritableChars(result), text->chars + offset, count);
    Consume(text);
    return result;
}

}  // namespace

Text* LeftText(Text* text, std::int16_t count) {
    KAV_RUNTIME_ENTRY();
    if (count < 0) RaiseError(error::IllegalFunctionCall);
    auto wanted = static_cast<std::uint16_t>(count);
    std::uint16_t n = wanted < text->length ? wanted : text->length;
    return Substring(text, 0, n);
}

Text* RightText(Text* text, std::int16_t count) {
    KAV_RUNTIME_ENTRY();
    if (count < 0) RaiseError(error::IllegalFunctionCall);
    auto wanted = static_cast<std::uint16_t>(count);
    std::uint16_t n = wanted < text->length ? wanted : text->length;
    return Substring(text, static_cast<std::uint16_t>(text->length - n), n);
}

Text* MidText(Text* text, std::int16_t start, std::int16_t count) {
    KAV_RUNTIME_ENTRY();
    if (count < 0 || start < 1) RaiseError(error::IllegalFunctionCall);
    std::uint16_t from = static_cast<std::uint16_t>(start - 1);
    if (from >= text->length) return Substring(text, 0, 0);
    std::uint16_t rest = static_cast<std::uint16_t>(text->length - from);
    auto wanted = static_cast<std::uint16_t>(count);
    std::uint16_t n = wanted < rest ? wanted : rest;
    return Substring(text, from, n);
}

void AssignText(Text* variable, Text* value) {
    KAV_RUNTIME_ENTRY();
    if (variable == value) return;
    if (value->length == 0) {
        FreeCharacters(variable);
        *variable = EmptyText;
        Consume(value);
        return;
    }
    if (IsTemporary(value)) {
        // The variable takes over the temporary's block as it stands.
        FreeCharacters(variable);
        std::uint8_t* block = const_cast<std::uint8_t*>(value->chars) - HeaderSize;
        WriteHeader(block, variable, value->length);
        *variable = *value;
        temporariesInUse &= ~(1u << TemporaryIndex(value));
        return;
    }
    // A copy of a constant or of another variable: made before the old
    // characters go, so that a failure leaves the variable as it was.
    std::uint8_t* chars = Allocate(variable, value->length);
    std::memcpy(chars, value->chars, value->length);
    Text old = *variable;
    variable->chars = chars;
    variable->length = value->length;
    if (old.length != 0 && InTextSpace(old.chars)) {
        std::uint8_t* block = const_cast<std::uint8_t*>(old.chars) - HeaderSize;
        WriteHeader(block, nullptr, old.length);
    }
}
