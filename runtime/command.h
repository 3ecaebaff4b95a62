// Command execution: one command line handed to the command interpreter,
// with the machine given back to the user's state while it runs.
#pragma once
#include <cstdint>

#include "platform/services.h"
#include "runtime/text.h"

constexpr std::uint16_t LongestCommand = 124;

void RunCommandLine(Text* command);

// The return code of the last command whose interpreter ended with a
// non-zero one (0 while there is none): the program's own at a normal end.
extern std::uint8_t CommandReturnCode;

// The steps of RunCommandLine, in its order (the tests call each too).
void BuildCommandTail(Text* command);
FarPointer FindInterpreter();
void ReleaseForChild();
std::uint16_t ExecuteChild(FarPointer interpreter);
void ReclaimAfterChild();

extern std::uint8_t CommandTail[129];
extern std::uint8_t FirstFcb[16];
extern std::uint8_t SecondFcb[16];
extern dos::ExecParameterBlock ExecParameters;
