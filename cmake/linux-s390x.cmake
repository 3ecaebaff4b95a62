# Linux on s390x, big-endian (Debian's s390x-linux-gnu cross compiler), run under qemu-s390x.
set(KAV_CROSS_TRIPLET s390x-linux-gnu)
set(KAV_CROSS_PROCESSOR s390x)
set(KAV_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
