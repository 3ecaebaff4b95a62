// The machine state the program takes over from the user: interrupt vectors,
// Ctrl-Break checking, the memory block and the floating-point support.
// Taken at start-up, given back for a command's child and taken again after
// it, given back at the end. Each part is given back only when it was taken,
// and only once.
#pragma once
#include <cstdint>

#include "platform/services.h"

// Nothing taken over, nothing to give back: the state before start-up.
void ResetMachineState();

// ---- Taken at start-up --------------------------------------------------

// The memory block cut back to end with the data segment at `limit`.
void CutBlockToDataSegment(const std::uint8_t* limit);
// The Ctrl-C handler in place through the vector table itself, before the
// program's first DOS call (DOS may issue INT 23h at any call above 0Ch).
void TakeCtrlC();
// Whether a coprocessor that the equipment word claims answers the probe
// (machine::FindFloatUnit); asked at start-up, before SetUpFloatSupport.
void FindFloatUnitAtStart();
// The Ctrl-C handler and the divide-error vector taken over and the
// floating-point support set up (the "NO87=" entry read and its text
// written, or the coprocessor chosen when the BIOS reports one). A
// coprocessor in use is initialised with the program's control word, the
// user's kept; on the software path the unit is not touched.
void SetUpFloatSupport();
// The coprocessor in use initialised with the program's control word again
// (after a fault, for the error report).
void ResetFloatSupport();
// The fault handlers on 00h, 04h and 24h.
void InstallFaultHandlers();
// The start-up values of the keyboard, timer and clock-tick vectors kept in
// EFh, F0h and 0000:0512 for a child and for the end; what those held before
// is given back at the end, and while a child runs.
void KeepKeyboardVectorsInSpares();
// The end of the data segment, lowered to an even offset: the most the text
// space may ever reach.
void SetDataSegmentEnd(std::uint8_t* end);
// The block grown to the largest size DOS allows.
void GrowToLargestBlock();
// The user's Ctrl-Break checking read and kept, checking switched off.
void TakeBreakCheck();

// ---- Given back for a command's child and taken again after it ----------

// Memory cut back to `keepParagraphs` (the rest back to DOS), Ctrl-Break
// checking as the user has it, the vectors (EFh, F0h and 0000:0512
// included) as before the program, the keyboard, timer and clock-tick
// vectors as the user has them, the coprocessor as the user had it; the
// Ctrl-C handler given back last.
void GiveBackForChild(std::uint16_t keepParagraphs);
// Taken back in the mirrored order, in two halves so that the console can
// pick up the cursor in between: first the floating-point support set up
// again and the keyboard, timer and clock-tick vectors and their spares as
// before the child, except those the child changed: they are the child's
// now and at the end;
void TakeBackVectorsAfterChild();
// then the fault handlers, Ctrl-Break checking (a change the child made is
// what the user gets back later) and the memory, grown back by what was
// given but not beyond the top of the 1 MB space. Gives the end of program
// data: the data segment's, or the block's when DOS gave back less.
std::uint8_t* TakeBackHandlersAndMemoryAfterChild();

// ---- Given back at the end ----------------------------------------------

// The keyboard and clock-tick vectors (with the timer line masked, and then
// as found), Ctrl-Break checking, then every vector the program replaced,
// the Ctrl-C handler last so that a Ctrl-C never finds a vector of the
// program without it.
void GiveBackAtEnd();

// ---- The halves of GiveBackForChild, which the tests call too ------------

// The fault vectors given back, and the floating-point support and the
// Ctrl-C handler, as for a child.
void GiveBackFaultVectors();
void GiveBackFloatVectors();
