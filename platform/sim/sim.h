// The simulated PC: every service of the seam over state that a test sets
// up, breaks and reads back. Terminate throws sim::Terminated, so that a test
// can observe the end of the program.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace sim {

struct Terminated {
    int code;        // the return code; -1 for interrupt 20h
};

struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 7;
};

struct Display {
    std::uint8_t mode = 3;
    bool graphics = false;              // what the adapter says of the mode
    std::uint8_t columns = 80;
    std::uint8_t rows = 25;
    std::uint8_t page = 0;
    bool answersRows = true;            // the adapter keeps its rows (EGA or better)
    std::uint8_t cursorRow = 0;         // from 0
    std::uint8_t cursorColumn = 0;
    std::uint16_t cursorShape = 0x0607;
    std::uint16_t cursorWord = 0;       // BIOS data area, column low, row high
    std::vector<Cell> cells;
    int scrolls = 0;
    int cursorPlacements = 0;
    int cellWrites = 0;                 // WriteCells calls
    int modeSets = 0;

    // The cells sized here, not by a member initialiser, which draws a false
    // "may be used uninitialized" from GCC 12 where a Pc is assigned afresh.
    Display() : cells(80 * 25) {}
    Cell& At(int row, int column) { return cells[static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(column)]; }
    std::string Row(int row) const;     // the characters of a row (from 0)
    void Fill(char c);                  // every cell `c`, attribute 7
    void Resize(std::uint8_t columns, std::uint8_t rows);
    bool CursorHidden() const { return cursorShape & bios::CursorHidden; }
};

// What a child program run by load-and-execute sees and may do.
struct Child {
    std::string path;                   // the interpreter path as passed
    std::vector<std::uint8_t> tail;     // the command tail, count byte to carriage return
    std::uint8_t firstFcb[16];
    std::uint8_t secondFcb[16];
    // How it ends, as 4Dh reports it afterwards.
    std::uint8_t returnCode = 0;
};

struct Pc {
    dos::Version version{6, 22};
    std::deque<dos::Date> dates;        // one per request; the last one stays
    std::uint16_t deviceInfo[5] = {0x80 | 0x01, 0x80 | 0x02, 0x80 | 0x02, 0x80, 0x80};
    std::vector<std::uint8_t> output;   // every byte written to standard output
    int writeRequests = 0;              // write-to-handle calls on handle 1
    int directOutputs = 0;              // 06h calls

    // Keyboard: keys typed before the prompt (thrown away by 0Ch) and after.
    std::deque<std::uint8_t> typeAhead;
    std::deque<std::uint8_t> keysLater;
    int keyReads = 0;
    std::function<void()> onKeyRead;  // runs as the key is read (a Ctrl-C there, say)

    // Memory: the program's block and what DOS has beyond it.
    std::uint16_t blockParagraphs = 0xA000 - 0x0100;
    std::uint16_t availableParagraphs = 0xA000 - 0x0100;  // the most the block can grow to
    std::uint16_t arenaFailure = 0;     // a resize fails with this error (7, or another)
    int arenaFailureAfter = 0;          // ... after this many successful resizes
    int resizes = 0;
    // Answers for the next resize requests, one each: 0 answers as DOS
    // would, any other value refuses with that error.
    std::deque<std::uint16_t> resizeAnswers;
    std::vector<std::uint16_t> resizeRequests;

    FarPointer vectors[256] = {};
    bool interruptsDisabled = false;
    bool timerMasked = false;           // the timer line masked at the interrupt controller
    bool timerMaskedBefore = false;     // ... as MaskTimerInterrupt found it
    int vectorSetsWithInterruptsOn = 0; // a vector set while interrupts were enabled and the timer unmasked
    FarPointer lowMemory512 = 0;
    FarPointer pspCtrlC = 0;  // vector 23h as the program segment prefix keeps it (FillVectors sets it)
    // DOS with BREAK=ON looks for Ctrl-C at the start of every function
    // above 0Ch: a Ctrl-C is noticed at call number ctrlCAtCall (from 1; 0
    // none) and INT 23h issued there.
    int ctrlCAtCall = 0;
    int dosCalls = 0;       // the calls above 0Ch made
    int ctrlCTakenBy = 0;   // 1 the program's handler, 2 the user's (DOS then ends it with 0)
    std::string ctrlCFunction;  // ... at the start of this dos:: function
    std::uint8_t breakCheck = 1;

    std::vector<std::uint8_t> environment{0, 0};
    // The block read as DOS reads it, in one 64 KB segment whose offsets
    // wrap, rather than with zeros past its end.
    bool environmentSegment = false;
    std::uint16_t extendedError = 0;
    int diskResets = 0;
    std::uint16_t equipment = 0x0022;   // colour 80 columns, coprocessor
    std::uint16_t floatControl = 0x037F;  // as FNINIT leaves it
    int floatResets = 0;                  // InitFloatUnit calls
    std::vector<std::uint16_t> floatInits;  // ... the control word each loaded, in order
    int floatWithoutCoprocessor = 0;      // unit calls while the equipment word says none, or none answers
    bool coprocessorAnswers = true;       // a unit is there for the probe to find
    int floatProbes = 0;                  // FindFloatUnit calls
    FarPointer nmiPassedTo = 0;

    Display display;

    // Load and execute: the child, or a DOS error code when it cannot start.
    std::function<std::uint16_t(Child&)> child;
    std::vector<Child> children;
    // What 4Dh gives: the last child's end, once; then 0.
    dos::ChildEnd childEnd{0};

    // Every service call that changes the machine, in order, e.g. "25 00",
    // "4A 1000", "33 01 0", "4B", "cursor shown".
    std::vector<std::string> log;

    // The data segment above the stack, and the notional fixed part below it.
    std::vector<std::uint8_t> dataRoom = std::vector<std::uint8_t>(0xE000);
    // When set, the room starts 16 bytes into dataRoom and ends this far
    // from its start: below 0 (to -16) when the block is too small to hold
    // any. Unset, the room is all of dataRoom.
    std::optional<int> dataRoomEnd;
    // Unset (0) when dataRoomEnd is set: the first this many bytes of the
    // room are code that runs only before a child, as above KAV.COM's stack.
    int transientBytes = 0;
    std::uint16_t fixedParagraphs = 0x0200;  // prefix, code, data and stack

    // Where a vector value points: the handler it names, when it names one.
    bool IsHandler(FarPointer value, machine::Handler handler) const;
};

// The one simulated PC; Reset puts it back to a fresh machine.
extern Pc pc;
void Reset();

// The environment block from NAME=value entries.
void SetEnvironment(const std::vector<std::string>& entries);
// Today's date for every request from now on.
void SetDate(std::uint16_t year, std::uint8_t month, std::uint8_t day);
// Standard output and input as files (redirected) or the console.
void RedirectOutput(bool toFile);
void RedirectInput(bool fromFile);
// Fills the vector table with recognisable values: vector n is F000:n*4.
void FillVectors();
std::string Output();  // the bytes written to standard output

// Runs the program from its entry to its end: the return code.
int RunProgram();

}  // namespace sim
