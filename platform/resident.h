// Where code and constant data go in KAV.COM's image (platform/dos/kav.ld);
// every other build has one part and puts them with the rest of its code
// and data.
//
// KAV_RESIDENT marks code that can still run once the command interpreter
// has been started (the hand-over and the return, the error report, the
// end, the handlers and the services they use), KAV_RESIDENT_DATA the
// constant data that such code reads: KAV.COM keeps them in the part of its
// image that stays in memory while the command runs.
//
// KAV_BRIDGE marks the two frames that live through the child
// (RunSelector's and RunCommandLine's): resident too. KAV_PRELUDE marks
// the operations they call before the child and KAV_PRELUDE_DATA what only
// those read: transient, the only transient code and data that the bridge
// may refer to.
#pragma once

#define KAV_RESIDENT [[gnu::section(".text.resident")]]
#define KAV_RESIDENT_DATA [[gnu::section(".rodata.resident")]]
#define KAV_BRIDGE [[gnu::section(".text.bridge")]]
#define KAV_PRELUDE [[gnu::section(".text.prelude")]]
// (Not a .rodata name: on a host the data may need relocations, which such
// a name forbids.)
#define KAV_PRELUDE_DATA [[gnu::section(".prelude.data")]]
