# Linux on i386 (Debian's i686-linux-gnu cross compiler), run under qemu-i386.
set(KAV_CROSS_TRIPLET i686-linux-gnu)
set(KAV_CROSS_PROCESSOR i686)
set(KAV_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
