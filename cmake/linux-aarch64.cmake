# Linux on arm64 (Debian's aarch64-linux-gnu cross compiler), run under qemu-aarch64.
set(KAV_CROSS_TRIPLET aarch64-linux-gnu)
set(KAV_CROSS_PROCESSOR aarch64)
set(KAV_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
