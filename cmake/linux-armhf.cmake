# Linux on armhf (Debian's arm-linux-gnueabihf cross compiler), run under qemu-arm.
set(KAV_CROSS_TRIPLET arm-linux-gnueabihf)
set(KAV_CROSS_PROCESSOR armv7l)
set(KAV_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
