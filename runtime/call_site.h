// The call site that locates a failure: where the program last called into
// the run-time services, or where a fault interrupted its own code. It calls
// nothing of the run-time services, so every one of them may use it.
#pragma once

#include "platform/services.h"

// Every run-time operation that the program calls marks itself with a
// RuntimeEntry made from its own return address: a failure inside is then
// located at the program's call, and a fault knows it was taken inside the
// run-time services. Nested operations keep the outermost call site.
class RuntimeEntry {
public:
    explicit RuntimeEntry(const void* returnAddress);
    ~RuntimeEntry();
    RuntimeEntry(const RuntimeEntry&) = delete;
    RuntimeEntry& operator=(const RuntimeEntry&) = delete;
};
#define KAV_RUNTIME_ENTRY() RuntimeEntry runtimeEntry_(__builtin_return_address(0))

// The location a report shows.
FarPointer ProgramCallSite();

// A fault taken at `location`: true when it came inside a run-time
// operation (the call site stays the program's call), else `location`
// becomes the call site.
bool NoteFaultSite(FarPointer location);
