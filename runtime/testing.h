// What the unit tests read of the run-time services' inner state. The
// product calls none of these; each is defined beside the state it reads.
#pragma once
#include <cstdint>

// The console's types, declared here so that this file includes none of
// the services it reads (runtime/console.h defines them).
enum class OutputRoute : std::uint8_t;
struct CursorPosition;

// The text space: its top, the bytes free above the last text, and the
// temporary texts alive.
std::uint8_t* TextSpaceEnd();
std::uint16_t TextSpaceFree();
int LiveTemporaries();

// The most the text space may ever reach: the data segment's end.
std::uint8_t* TextSpaceLimit();

// The console's route, its notion of the cursor and the output column.
OutputRoute CurrentRoute();
CursorPosition ScreenCursor();
std::uint16_t OutputColumn();
