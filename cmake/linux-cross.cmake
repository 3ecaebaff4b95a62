# What every Linux cross build shares: Debian's GCC cross compiler for
# KAV_CROSS_TRIPLET, its libc under /usr/TRIPLET, and qemu-user to run what it
# builds (ctest runs each test through CMAKE_CROSSCOMPILING_EMULATOR).
# Included by the per-architecture toolchain files beside it, which set
# KAV_CROSS_TRIPLET, KAV_CROSS_PROCESSOR and KAV_CROSS_QEMU first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KAV_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${KAV_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KAV_CROSS_TRIPLET}-g++)
set(CMAKE_ASM_COMPILER ${KAV_CROSS_TRIPLET}-gcc)

set(CMAKE_FIND_ROOT_PATH /usr/${KAV_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The cross libc's own libraries first: where the architecture's Debian libc
# (libc6:ARCH, multiarch) is installed too, the host's loader cache names its
# libc, which does not match the cross loader (a child of fork then crashes).
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${KAV_CROSS_QEMU};-L;/usr/${KAV_CROSS_TRIPLET};-E;LD_LIBRARY_PATH=/usr/${KAV_CROSS_TRIPLET}/lib)
# A build machine that runs the architecture's programs itself (i386 on x86-64)
# runs them with the cross libc's loader instead: the real CPU, x87 and traps
# included (qemu plays the x87 in software, many times slower).
if(KAV_CROSS_NATIVE_ON AND CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(${KAV_CROSS_NATIVE_ON})$")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      /usr/${KAV_CROSS_TRIPLET}/lib/${KAV_CROSS_LOADER};--library-path;/usr/${KAV_CROSS_TRIPLET}/lib)
endif()
