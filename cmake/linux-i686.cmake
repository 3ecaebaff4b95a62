# Linux on i386 (Debian's i686-linux-gnu cross compiler), run with its own loader on x86-64, under qemu-i386 elsewhere.
set(KAV_CROSS_TRIPLET i686-linux-gnu)
set(KAV_CROSS_PROCESSOR i686)
set(KAV_CROSS_QEMU qemu-i386)
set(KAV_CROSS_NATIVE_ON "x86_64|amd64|AMD64")
set(KAV_CROSS_LOADER ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
