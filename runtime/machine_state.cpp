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
// start-up values: EFh, F0h and 0000:0512, in that order.
constexpr int KeyboardSet = 3;
struct KeyboardVectorSet {
    FarPointer value[KeyboardSet];
};
KAV_RESIDENT_DATA constexpr std::uint8_t KeyboardSetVectors[KeyboardSet] = {KeyboardVector, TimerVector, ClockTickVector};

struct State {
    bool coprocessor;       // the hardware path runs on a coprocessor
    bool unitFound;         // the equipment word claims one and the start-up probe found it
    bool unitTaken;         // ... which holds the program's control word
    std::uint16_t userFloatControl;  // the control word the user had in it
    std::uint8_t breakState;  // the user's Ctrl-Break checking
    bool breakChanged;
    bool keyboardKept;      // the keyboard, timer and clock-tick values are kept
    std::uint8_t sparesTaken;  // which of EFh, F0h and 0000:0512 hold a kept value
    std::uint8_t sparesForChild;  // ... which did before the child: given back while it runs
    bool sparesGivenBack;
    std::uint16_t blockParagraphs;
    std::uint16_t releasedParagraphs;  // given to DOS for the child
    std::uint8_t* dataSegmentEnd;
    SavedVector divide{DivideVector, false, 0};
    SavedVector overflow{OverflowVector, false, 0};
    SavedVector critical{CriticalErrorVector, false, 0};
    SavedVector coprocessorFault{CoprocessorVector, false, 0};
    SavedVector ctrlC{CtrlCVector, false, 0};
    SavedVector floatSupport[FloatVectors];
    KeyboardVectorSet spares;   // what EFh, F0h and 0000:0512 hold for the user
    KeyboardVectorSet startUp;  // the keyboard, timer and clock-tick vectors as the user has them:
                                // at start-up, then as a child changed them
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

// The spares taken (sparesTaken): bit i for spare i, each changed right
// after the call that changed its spare, so that a Ctrl-C that DOS notices
// at any call (at its start, before the call acts) finds the state exact.
constexpr std::uint8_t KeyboardSpare = 1, ClockTickSpare = 4;

// Read and written with interrupts off.
KAV_RESIDENT FarPointer ReadSpare(int i) {
    if (i == 2) return machine::ReadLowMemoryDword(ClockTickKeep);
    return dos::GetVector(i == 0 ? SpareKeyboardVector : SpareTimerVector);
}
KAV_RESIDENT void WriteSpare(int i, FarPointer value) {
    if (i == 2) machine::WriteLowMemoryDword(ClockTickKeep, value);
    else dos::SetVector(i == 0 ? SpareKeyboardVector : SpareTimerVector, value);
}
KAV_RESIDENT KeyboardVectorSet ReadSpares() {
    KeyboardVectorSet s;
    for (int i = 0; i < KeyboardSet; ++i) s.value[i] = ReadSpare(i);
    return s;
}
// The values kept into the spares: each marked taken once it is there.
KAV_RESIDENT void TakeSpare(int i) {
    WriteSpare(i, state.startUp.value[i]);
    state.sparesTaken |= static_cast<std::uint8_t>(1 << i);
}
// The user's values back into the spares still taken, each marked given
// back once it is there.
KAV_RESIDENT void GiveBackSpares() {
    for (int i = 0; i < KeyboardSet; ++i) {
        if (!(state.sparesTaken & 1 << i)) continue;
        WriteSpare(i, state.spares.value[i]);
        state.sparesTaken &= static_cast<std::uint8_t>(~(1 << i));
    }
}
KeyboardVectorSet ReadKeyboardVectors() {
    KeyboardVectorSet s;
    for (int i = 0; i < KeyboardSet; ++i) s.value[i] = dos::GetVector(KeyboardSetVectors[i]);
    return s;
}

// For a child: the keyboard, timer and clock-tick vectors as the user has
// them and the spares as they were, so that nothing of the program's is
// left in the machine should DOS end the program (a Ctrl-C it notices at
// load-and-execute) before the program takes the machine back.
KAV_RESIDENT void SetKeyboardVectorsForChild() {
    if (!state.keyboardKept) return;
    machine::DisableInterrupts();
    for (int i = 0; i < KeyboardSet; ++i) {
        state.child.value[i] = dos::GetVector(KeyboardSetVectors[i]);
        dos::SetVector(KeyboardSetVectors[i], state.startUp.value[i]);
    }
    state.sparesGivenBack = true;
    state.sparesForChild = state.sparesTaken;
    GiveBackSpares();
    machine::EnableInterrupts();
}

// After the child, what the child changed is the child's: a vector it set
// keeps its value, now and at the end (the old one may point into memory
// the child freed, or would unhook what it installed), and becomes the
// value kept for the end; a spare it set is the user's and is not taken
// again in the run. What it left alone is as before the child.
KAV_RESIDENT void RestoreKeyboardVectorsAfterChild() {
    if (!state.sparesGivenBack) return;
    machine::DisableInterrupts();
    state.sparesGivenBack = false;
    for (int i = 0; i < KeyboardSet; ++i) {
        FarPointer left = dos::GetVector(KeyboardSetVectors[i]);
        if (left == state.startUp.value[i]) dos::SetVector(KeyboardSetVectors[i], state.child.value[i]);
        else state.startUp.value[i] = left;
        FarPointer spare = ReadSpare(i);
        if (spare != state.spares.value[i]) state.spares.value[i] = spare;
        else if (state.sparesForChild & 1 << i) TakeSpare(i);
    }
    machine::EnableInterrupts();
}

// Only from spares still taken: once a spare holds the user's value again,
// its vector has been set from it already, and one a child set is not the
// program's to use. The timer line given back as it was found.
KAV_RESIDENT void GiveBackKeyboardVectors() {
    if (!state.sparesTaken) return;
    machine::MaskTimerInterrupt();
    if (state.sparesTaken & ClockTickSpare)
        dos::SetVector(ClockTickVector, machine::ReadLowMemoryDword(ClockTickKeep));
    if (state.sparesTaken & KeyboardSpare)
        dos::SetVector(KeyboardVector, dos::GetVector(SpareKeyboardVector));
    GiveBackSpares();
    machine::RestoreTimerInterrupt();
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
    state.keyboardKept = true;
    for (int i = 0; i < KeyboardSet; ++i) TakeSpare(i);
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
