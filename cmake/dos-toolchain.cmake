# The DOS build: GCC producing 16-bit real-mode code for a .COM program.
# Nothing here links against a system library. The compiler is Debian's
# i686 cross compiler, which finds its C++ headers without g++-multilib
# (which conflicts with every cross compiler); the machine's own g++ is
# the same GCC, so KAV.COM is the same either way.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(KAV_DOS_TRIPLET i686-linux-gnu CACHE STRING "The GCC cross compiler's triplet for the DOS build")
set(CMAKE_C_COMPILER ${KAV_DOS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KAV_DOS_TRIPLET}-g++)
set(CMAKE_ASM_COMPILER ${KAV_DOS_TRIPLET}-gcc)
# Archives of link-time-optimised objects need the compiler's plugin.
set(CMAKE_AR ${KAV_DOS_TRIPLET}-gcc-ar)
set(CMAKE_RANLIB ${KAV_DOS_TRIPLET}-gcc-ranlib)
# Programs that run on the build machine (the packer) use its own compiler.
set(KAV_BUILD_CXX c++ CACHE STRING "The build machine's C++ compiler, for the packer")

# No executable can be linked before the start-up code exists: compiler
# checks build a static library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Nothing may call into a run-time library that the .COM does not have:
# -fno-threadsafe-statics (no __cxa_guard_* around local statics) and
# -fno-stack-protector (no __stack_chk_fail, no canary read through GS).
# Builtins stay on: GCC inlines small memcpy/memset/memcmp, and
# platform/dos/libc.cpp has the out-of-line ones. -Os is set for every
# build type, since size is what limits the program.
#
# Each of the rest makes the program smaller: no frame pointer; a 4-byte
# stack alignment (nothing needs more); the first three arguments in eax,
# edx and ecx (the assembly's entries into C++ pass theirs that way);
# data aligned only as the ABI asks; frames kept small. The second line
# turns off passes that, in 16-bit code, trade bytes for speed the program
# does not need (register saves sunk into branches, invariants and common
# values held across loops and calls in 32-bit registers, arguments left on
# the stack for a later pop): together 411 bytes less in KAV.COM, 16 less
# kept while the command runs. Structures of up to 8 bytes (Single, Double,
# far pointers, the number reader's results) come back in eax and edx, not
# through a hidden pointer: 180 bytes less in KAV.COM, 68 less kept. No
# assembly entry returns a structure, so the assembly is not affected.
# Branches stay branches, and a switch stays compares: the branch-free
# forms (set and mask sequences), the lookup tables made of switches and
# the jump tables of 32-bit addresses are all longer in 16-bit code: 79
# bytes less in KAV.COM, 44 less kept. Loop invariants stay in their loops
# at the tree level too, as at the RTL level above; with the pass that
# merges redundant extensions off as well: 29 bytes less in KAV.COM.
# Without the analysis of which globals a call leaves alone, a global is
# read again after a call rather than held across it in a 32-bit register:
# 57 bytes less in KAV.COM, 20 less kept.
set(KAV_DOS_FLAGS "-m16 -march=i386 -ffreestanding -fno-pic -fno-pie -nostdlib -Os \
-fomit-frame-pointer -mpreferred-stack-boundary=2 -mregparm=3 -malign-data=abi -fconserve-stack \
-fno-expensive-optimizations -fno-shrink-wrap -fno-move-loop-invariants -fno-gcse -fno-defer-pop \
-fipa-pta -fno-caller-saves -freg-struct-return -fno-if-conversion -fno-tree-switch-conversion -fno-jump-tables -fno-tree-loop-im -fno-ree -fno-ipa-reference")
# Set in the cache on every configure, not only the first: a build directory
# made before a flag changed must not keep compiling with the old ones (the
# assembly's entries and the C++ must agree on -mregparm).
set(CMAKE_C_FLAGS "${KAV_DOS_FLAGS} -fno-asynchronous-unwind-tables" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS
    "${KAV_DOS_FLAGS} -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector"
    CACHE STRING "" FORCE)
set(CMAKE_ASM_FLAGS "-m16" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_MINSIZEREL "-Os" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Os" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS "-m16 -nostdlib -static -no-pie" CACHE STRING "" FORCE)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
