#include "runtime/call_site.h"

#include "platform/resident.h"

namespace {

int runtimeDepth;
FarPointer callSite;

}  // namespace

KAV_RESIDENT RuntimeEntry::RuntimeEntry(const void* returnAddress) {
    if (runtimeDepth++ == 0) callSite = machine::LocateCode(returnAddress);
}

KAV_RESIDENT RuntimeEntry::~RuntimeEntry() { --runtimeDepth; }

KAV_RESIDENT FarPointer ProgramCallSite() { return callSite; }

KAV_RESIDENT bool NoteFaultSite(FarPointer location) {
    if (runtimeDepth > 0) return true;
    callSite = location;
    return false;
}
