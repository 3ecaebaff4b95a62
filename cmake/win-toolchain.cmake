# The Windows build: Debian's mingw-w64 cross compiler for 64-bit Windows
# (package g++-mingw-w64-x86-64). 64-bit only: Debian's Wine has no 32-bit
# loader to test a 32-bit program with.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KAV_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KAV_MINGW}-gcc)
set(CMAKE_CXX_COMPILER ${KAV_MINGW}-g++)
set(CMAKE_ASM_COMPILER ${KAV_MINGW}-gcc)
set(CMAKE_RC_COMPILER ${KAV_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KAV_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
