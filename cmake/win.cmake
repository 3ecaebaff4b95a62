# kav.exe for 64-bit Windows and its package. Included by the top-level
# CMakeLists.txt for the win preset, after CORE_SOURCES is set.
#
#   build/win/kav.exe         statically linked: it imports only KERNEL32 and msvcrt;
#                             stripped, with a version resource
#   build/win/kav.exe.debug   its line tables, which addr2line finds through
#                             the GNU debug link in kav.exe
#   build/win/kav-VERSION-win64.zip   KAV.EXE, KAV.TXT, kav-task.xml and the sample day files
#   build/win/tests/*.exe     the programs the Wine tests use
#
# The core never throws or catches, so nothing here needs exceptions.

add_compile_options(-Wall -Wextra ${KAV_WARNINGS} -g -fno-exceptions -fno-rtti)
# The same kav.exe from every build folder: source paths relative to the tree
# (as on the host, CMakeLists.txt), and no link time in the header.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=" "-ffile-prefix-map=${CMAKE_BINARY_DIR}=" -gno-as-loc-support)

# The core on the hosted files and the Windows platform, all but its main.
file(GLOB HOSTED_PLATFORM CONFIGURE_DEPENDS platform/hosted/*.cpp)
file(GLOB WIN_PLATFORM CONFIGURE_DEPENDS platform/win/*.cpp)
list(REMOVE_ITEM WIN_PLATFORM ${CMAKE_SOURCE_DIR}/platform/win/main.cpp)
add_library(kavwin STATIC ${CORE_SOURCES} ${HOSTED_PLATFORM} ${WIN_PLATFORM})
target_include_directories(kavwin PUBLIC ${CMAKE_SOURCE_DIR})

enable_language(RC)
configure_file(platform/win/kav.rc.in ${CMAKE_BINARY_DIR}/kav.rc @ONLY)
add_executable(kav platform/win/main.cpp ${CMAKE_BINARY_DIR}/kav.rc)
target_link_libraries(kav PRIVATE kavwin)
target_link_options(kav PRIVATE -static -Wl,--no-insert-timestamp)
set_source_files_properties(platform/win/main.cpp PROPERTIES COMPILE_DEFINITIONS KAV_VERSION="${PROJECT_VERSION}")
set_target_properties(kav PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} SUFFIX ".exe")
# The debug data (most of the file, and full of build paths) goes into
# kav.exe.debug beside it; kav.exe keeps only a GNU debug link to it.
# objcopy writes the time into both headers: SOURCE_DATE_EPOCH's, or the
# latest debian/changelog entry's (cmake/dist-common.cmake).
include(${CMAKE_SOURCE_DIR}/cmake/dist-common.cmake)
kav_dist_changelog_epoch()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KAV_WIN_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  set(KAV_WIN_EPOCH ${KAV_DIST_CHANGELOG_EPOCH})
endif()
add_custom_command(TARGET kav POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KAV_WIN_EPOCH} ${CMAKE_OBJCOPY} --only-keep-debug kav.exe kav.exe.debug
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KAV_WIN_EPOCH}
          ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=kav.exe.debug kav.exe
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  BYPRODUCTS ${CMAKE_BINARY_DIR}/kav.exe.debug
  VERBATIM)

# The programs of tests/win: NAME.cpp becomes tests/NAME.exe; a program with
# wmain is linked for it.
file(GLOB WIN_HELPERS CONFIGURE_DEPENDS tests/win/*.cpp)
foreach(src ${WIN_HELPERS})
  get_filename_component(name ${src} NAME_WE)
  add_executable(win_helper_${name} ${src})
  target_link_libraries(win_helper_${name} PRIVATE kavwin)
  file(STRINGS ${src} wide REGEX "^int wmain")
  if(wide)
    target_link_options(win_helper_${name} PRIVATE -municode)
  endif()
  target_link_options(win_helper_${name} PRIVATE -static)
  target_link_libraries(win_helper_${name} PRIVATE version)  # winhelp reads version resources
  set_target_properties(win_helper_${name} PROPERTIES OUTPUT_NAME ${name} SUFFIX ".exe"
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endforeach()

include(cmake/win-dist.cmake)
