#include "runtime/machine_state.h"

#include "runtime/console.h"
#include "runtime/environment.h"
#include "runtime/failure.h"
#include "runtime/number/numbers.h"
#include "runtime/testing.h"
#include "platform/resident.h"

namespace {

// Every vector the program replaces, with the value it had before.
struct SavedVector {
    std::uint8_t number;
    bool replaced;
    FarPointer previous;
};

using machine::ClockTickVector;
using machine::CoprocessorVector;
using machine::CriticalErrorVector;
using machine::CtrlCVector;
using machine::DivideVector;
using machine::FirstFloatVector;
using machine::KeyboardVector;
using machine::LastFloatVector;  // saved; 34h to 3Dh are pointed at the support
using machine::OverflowVector;
using machine::SpareKeyboardVector;
using machine::SpareTimerVector;
using machine::TimerVector;
constexpr std::uint16_t ClockTickKeep = 0x0512;
constexpr int FloatVectors = LastFloatVector - FirstFloatVector + 1;

// The keyboard, timer and clock-tick vectors, or the places that keep their
// start-up values: EFh, F0h and 0000:0512.
struct KeyboardVectorSet {
    FarPointer keyboard, timer, clockTick;
};

struct State {
    bool coprocessor;       // the hardware path runs on a coprocessor
    bool unitFound;         // the equipment word claims one and the start-up probe found it
    bool unitTaken;         // ... which holds the program's control word
    std::uint16_t userFloatControl;  // the control word the user had in it
    std::uint8_t breakState;  // the user's Ctrl-Break checking
    bool breakChanged;
    std::uint8_t sparesTaken;  // which of EFh, F0h and 0000:0512 hold a start-up value
    bool sparesGivenBack;   // ... which are kept here while a child runs
    std::uint16_t blockParagraphs;
    std::uint16_t releasedParagraphs;  // given to DOS for the child
    std::uint8_t* dataSegmentEnd;
    SavedVector divide{DivideVector, false, 0};
    SavedVector overflow{OverflowVector, false, 0};
    SavedVector critical{CriticalErrorVector, false, 0};
    SavedVector coprocessorFault{CoprocessorVector, false, 0};
    SavedVector ctrlC{CtrlCVector, false, 0};
    SavedVector floatSupport[FloatVectors];
    KeyboardVectorSet spares;   // what EFh, F0h and 0000:0512 held before the program
    KeyboardVectorSet startUp;  // the keyboard, timer and clock-tick vectors at start-up
    KeyboardVectorSet child;    // ... and as they were before a child
} state{};  // every member initialised: constant initialisation, no start-up code

KAV_RESIDENT void Take(SavedVector& v, FarPointer handler) {
    FarPointer current = dos::GetVector(v.number);
    if (!v.replaced) {
        v.previous = current;
        v.replaced = true;
    }
    machine::DisableInterrupts();
    dos::SetVector(v.number, handler);
    machine::EnableInterrupts();
}

KAV_RESIDENT void GiveBack(SavedVector& v) {
    if (!v.replaced) return;
    machine::DisableInterrupts();
    dos::SetVector(v.number, v.previous);
    machine::EnableInterrupts();
    v.replaced = false;
}

// A resize that ends the program when DOS finds its chain damaged (or
// refuses for any reason but lack of memory) and otherwise gives DOS's answer.
KAV_RESIDENT dos::ResizeResult ResizeBlock(std::uint16_t paragraphs) {
    dos::ResizeResult r = dos::ResizeProgramBlock(paragraphs);
    if (r.error == 0) state.blockParagraphs = paragraphs;
    else if (r.error == dos::ErrorArenaTrashed) RaiseFatal(MemoryArenaError);
    else if (r.error != dos::ErrorNotEnoughMemory) RaiseFatal(FarHeapCorrupt);
    return r;
}

// The spares taken (sparesTaken): each bit changes right after the call
// that changed its spare, so that a Ctrl-C that DOS notices at any call
// (at its start, before the call acts) finds the state exact.
constexpr std::uint8_t KeyboardSpare = 1, TimerSpare = 2, ClockTickSpare = 4, AllSpares = 7;

// Read and written with interrupts off.
KAV_RESIDENT KeyboardVectorSet ReadSpares() {
    return {dos::GetVector(SpareKeyboardVector), dos::GetVector(SpareTimerVector),
            machine::ReadLowMemoryDword(ClockTickKeep)};
}
// The start-up values into the spares: each marked taken once it is there.
KAV_RESIDENT void TakeSpares(const KeyboardVectorSet& t) {
    dos::SetVector(SpareKeyboardVector, t.keyboard);
    state.sparesTaken |= KeyboardSpare;
    dos::SetVector(SpareTimerVector, t.timer);
    state.sparesTaken |= TimerSpare;
    machine::WriteLowMemoryDword(ClockTickKeep, t.clockTick);
    state.sparesTaken |= ClockTickSpare;
}
// The user's values back into the spares still taken, each marked given
// back once it is there.
KAV_RESIDENT void GiveBackSpares() {
    if (state.sparesTaken & KeyboardSpare) {
        dos::SetVector(SpareKeyboardVector, state.spares.keyboard);
        state.sparesTaken &= ~KeyboardSpare;
    }
    if (state.sparesTaken & TimerSpare) {
        dos::SetVector(SpareTimerVector, state.spares.timer);
        state.sparesTaken &= ~TimerSpare;
    }
    if (state.sparesTaken & ClockTickSpare) {
        machine::WriteLowMemoryDword(ClockTickKeep, state.spares.clockTick);
        state.sparesTaken &= ~ClockTickSpare;
    }
}
KAV_RESIDENT KeyboardVectorSet ReadKeyboardVectors() {
    return {dos::GetVector(KeyboardVector), dos::GetVector(TimerVector), dos::GetVector(ClockTickVector)};
}
KAV_RESIDENT void WriteKeyboardVectors(const KeyboardVectorSet& t) {
    dos::SetVector(KeyboardVector, t.keyboard);
    dos::SetVector(TimerVector, t.timer);
    dos::SetVector(ClockTickVector, t.clockTick);
}

// For a child: the keyboard, timer and clock-tick vectors at their start-up
// values and the spares as they were, so that nothing of the program's is
// left in the machine should DOS end the program (a Ctrl-C it notices at
// load-and-execute) before the program takes the machine back.
KAV_RESIDENT void SetKeyboardVectorsForChild() {
    if (state.sparesTaken != AllSpares) return;
    machine::DisableInterrupts();
    state.child = ReadKeyboardVectors();
    WriteKeyboardVectors(state.startUp);
    state.sparesGivenBack = true;
    GiveBackSpares();
    machine::EnableInterrupts();
}

// After the child: what the child left in the spares is what the user gets
// back at the end.
KAV_RESIDENT void RestoreKeyboardVectorsAfterChild() {
    if (!state.sparesGivenBack) return;
    machine::DisableInterrupts();
    state.spares = ReadSpares();
    state.sparesGivenBack = false;
    TakeSpares(state.startUp);
    WriteKeyboardVectors(state.child);
    machine::EnableInterrupts();
}

// Only from spares still taken: once a spare holds the user's value again,
// its vector has been set from it already.
KAV_RESIDENT void GiveBackKeyboardVectors() {
    if (!state.sparesTaken) return;
    machine::MaskTimerInterrupt();
    if (state.sparesTaken & ClockTickSpare)
        dos::SetVector(ClockTickVector, machine::ReadLowMemoryDword(ClockTickKeep));
    if (state.sparesTaken & KeyboardSpare)
        dos::SetVector(KeyboardVector, dos::GetVector(SpareKeyboardVector));
    GiveBackSpares();
    machine::UnmaskTimerInterrupt();
}

// The coprocessor taken for the program: the user's control word kept, the
// unit initialised with the program's. Not touched on the software path.
KAV_RESIDENT void TakeFloatUnit() {
    if (!state.coprocessor || state.unitTaken) return;
    state.userFloatControl = machine::GetFloatControl();
    machine::InitFloatUnit(FloatControlWord);
    state.unitTaken = true;
}

// Vectors 34h to 3Eh back and, with a coprocessor, the unit as the user had
// it (initialised, with the user's control word) and 02h back.
KAV_RESIDENT void StopFloatSupport() {
    for (SavedVector& v : state.floatSupport) GiveBack(v);
    if (state.unitTaken) {
        machine::InitFloatUnit(state.userFloatControl);
        state.unitTaken = false;
    }
    GiveBack(state.coprocessorFault);
}

}  // namespace

void ResetMachineState() { state = State{}; }

void CutBlockToDataSegment(const std::uint8_t* limit) {
    std::uint16_t paragraphs = machine::ParagraphsUpTo(limit);
    dos::ResizeProgramBlock(paragraphs);
    state.blockParagraphs = paragraphs;
}

KAV_RESIDENT void TakeCtrlC() {
    if (state.ctrlC.replaced) return;
    state.ctrlC.previous = machine::ReadVectorTable(state.ctrlC.number);
    state.ctrlC.replaced = true;
    machine::DisableInterrupts();
    machine::WriteVectorTable(state.ctrlC.number, machine::HandlerVector(machine::Handler::CtrlC));
    machine::EnableInterrupts();
}

// Once, at start-up: a coprocessor does not come or go while the program
// runs, and the probe's code goes with the transient part.
void FindFloatUnitAtStart() {
    state.unitFound = (bios::GetEquipmentWord() & bios::EquipmentCoprocessor) && machine::FindFloatUnit();
}

KAV_RESIDENT void SetUpFloatSupport() {
    // The Ctrl-C handler before any other vector, and before any DOS call
    // when this is the first after a child: a Ctrl-C that DOS notices from
    // here on (the "NO87=" text is written through DOS) ends the program
    // through it, with every vector given back.
    TakeCtrlC();
    Take(state.divide, machine::HandlerVector(machine::Handler::DivideError));
    EnvironmentOffset no87 = FindEnvironmentValue("NO87=", 5);
    state.coprocessor = false;
    if (no87 != NoEnvironmentEntry) {
        WriteNo87Text(no87);
        ActiveFloatPath = FloatPath::Software;
    } else if (state.unitFound) {
        ActiveFloatPath = FloatPath::Hardware;
        state.coprocessor = true;
        Take(state.coprocessorFault, machine::HandlerVector(machine::Handler::CoprocessorFault));
        machine::PassOnNmi(state.coprocessorFault.previous);
    } else {
        ActiveFloatPath = FloatPath::Software;
    }
    for (int i = 0; i < FloatVectors; ++i) {
        SavedVector& v = state.floatSupport[i];
        v.number = static_cast<std::uint8_t>(FirstFloatVector + i);
        if (v.number == LastFloatVector) {
            if (!v.replaced) {
                v.previous = dos::GetVector(v.number);
                v.replaced = true;  // saved, left pointing where it was
            }
            continue;
        }
        Take(v, machine::HandlerVector(machine::Handler::FloatSupport));
    }
    TakeFloatUnit();
}

KAV_RESIDENT void ResetFloatSupport() {
    if (state.unitTaken) machine::InitFloatUnit(FloatControlWord);
}

KAV_RESIDENT void InstallFaultHandlers() {
    Take(state.divide, machine::HandlerVector(machine::Handler::DivideError));
    Take(state.overflow, machine::HandlerVector(machine::Handler::Overflow));
    Take(state.critical, machine::HandlerVector(machine::Handler::CriticalError));
}

void KeepKeyboardVectorsInSpares() {
    machine::DisableInterrupts();
    state.spares = ReadSpares();
    state.startUp = ReadKeyboardVectors();
    TakeSpares(state.startUp);
    machine::EnableInterrupts();
}

KAV_RESIDENT void SetDataSegmentEnd(std::uint8_t* end) { state.dataSegmentEnd = end; }

// The request for FFFFh paragraphs must be refused for lack of memory, with
// the size DOS can give.
void GrowToLargestBlock() {
    dos::ResizeResult r = dos::ResizeProgramBlock(0xFFFF);
    if (r.error == 0 || r.error == dos::ErrorArenaTrashed) RaiseFatal(MemoryArenaError);
    if (r.error != dos::ErrorNotEnoughMemory) RaiseFatal(FarHeapCorrupt);
    dos::ResizeResult grown = dos::ResizeProgramBlock(r.largest);
    if (grown.error == dos::ErrorNotEnoughMemory || grown.error == dos::ErrorArenaTrashed)
        RaiseFatal(MemoryArenaError);
    if (grown.error != 0) RaiseFatal(FarHeapCorrupt);
    state.blockParagraphs = r.largest;
}

KAV_RESIDENT void TakeBreakCheck() {
    state.breakState = dos::GetBreakCheck();
    dos::SetBreakCheck(0);
    state.breakChanged = true;
}

KAV_RESIDENT void GiveBackForChild(std::uint16_t keepParagraphs) {
    std::uint16_t before = state.blockParagraphs;
    if (ResizeBlock(keepParagraphs).error != 0) RaiseFatal(FarHeapCorrupt);
    state.releasedParagraphs = before > keepParagraphs ? static_cast<std::uint16_t>(before - keepParagraphs) : 0;
    dos::SetBreakCheck(state.breakState);
    GiveBackFaultVectors();
    SetKeyboardVectorsForChild();
    // The Ctrl-C handler last: until the machine is the user's again, a
    // Ctrl-C ends the program through it.
    GiveBackFloatVectors();
}

KAV_RESIDENT void TakeBackVectorsAfterChild() {
    SetUpFloatSupport();
    RestoreKeyboardVectorsAfterChild();
}

KAV_RESIDENT std::uint8_t* TakeBackHandlersAndMemoryAfterChild() {
    InstallFaultHandlers();
    TakeBreakCheck();
    // When DOS has less than was given, the largest size it reports.
    std::uint32_t want = static_cast<std::uint32_t>(state.blockParagraphs) + state.releasedParagraphs;
    std::uint16_t top = machine::ParagraphsToTopOfMemory();
    if (want > top) want = top;
    dos::ResizeResult r = ResizeBlock(static_cast<std::uint16_t>(want));
    if (r.error == dos::ErrorNotEnoughMemory && ResizeBlock(r.largest).error == dos::ErrorNotEnoughMemory)
        RaiseError(error::OutOfMemory);
    std::uint8_t* end = state.dataSegmentEnd;
    std::uint16_t segmentParagraphs = machine::ParagraphsUpTo(end);
    if (state.blockParagraphs < segmentParagraphs)
        end -= static_cast<std::uint32_t>(segmentParagraphs - state.blockParagraphs) * 16;
    return end;
}

KAV_RESIDENT void GiveBackAtEnd() {
    GiveBackKeyboardVectors();
    // Marked given back once it is: a Ctrl-C at this call sets it again.
    if (state.breakChanged) {
        dos::SetBreakCheck(state.breakState);
        state.breakChanged = false;
    }
    GiveBack(state.overflow);
    GiveBack(state.critical);
    StopFloatSupport();
    GiveBack(state.divide);
    // Vector 23h is left to DOS, which sets it from the program segment
    // prefix when the program ends: a Ctrl-C at the last calls, the end's
    // own included, still finds the program's handler.
}

// For the tests (runtime/testing.h).
std::uint8_t* TextSpaceLimit() { return state.dataSegmentEnd; }

KAV_RESIDENT void GiveBackFaultVectors() {
    GiveBack(state.overflow);
    GiveBack(state.critical);
    GiveBack(state.divide);
}

KAV_RESIDENT void GiveBackFloatVectors() {
    StopFloatSupport();
    GiveBack(state.ctrlC);
}
