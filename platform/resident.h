// KAV_RESIDENT marks code that can still run once the command interpreter
// has been started (the hand-over and the return, the error report, the
// end, the handlers and the services they use), KAV_RESIDENT_DATA the
// constant data that such code reads. KAV.COM keeps them in the part of
// its image that stays in memory while the command runs
// (platform/dos/kav.ld); every other build has one part and puts them with
// the rest of its code and data.
#pragma once

#define KAV_RESIDENT [[gnu::section(".text.resident")]]
#define KAV_RESIDENT_DATA [[gnu::section(".rodata.resident")]]
