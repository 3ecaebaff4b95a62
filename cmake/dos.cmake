# KAV.COM and the DOS helper programs of the tests. Included by the
# top-level CMakeLists.txt for the dos preset, after CORE_SOURCES is set.
#
# Run as a script (cmake -DKAV_COM=FILE -DKAV_ELF=FILE -DNM=nm -DLIMIT=N
# -DFILE_BUDGET=N -DRESIDENT_BUDGET=N -P dos.cmake) it is the size check that
# ends the build of KAV.COM: it prints the size of the file and of the
# resident part and writes the limit and the budgets to KAV.budget for the
# DOS tests.

if(CMAKE_SCRIPT_MODE_FILE)
  file(SIZE "${KAV_COM}" size)
  get_filename_component(name "${KAV_COM}" NAME)
  get_filename_component(dir "${KAV_COM}" DIRECTORY)
  if(size GREATER LIMIT)
    message(FATAL_ERROR "${name}: ${size} bytes, more than ${LIMIT}: code, data, the stack and "
                        "the text space must share one 64 KB segment")
  endif()
  # The resident part: the prefix, the stack, zeroed data, resident code
  # and data, up to __transient_start.
  execute_process(COMMAND ${NM} ${KAV_ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] __transient_start" match "${symbols}")
  math(EXPR resident "0x${CMAKE_MATCH_1}")
  message(STATUS "${name}: ${size} bytes (budget ${FILE_BUDGET}); resident part ${resident} bytes "
                 "(kept while the command runs, with its live texts: budget ${RESIDENT_BUDGET})")
  file(WRITE "${dir}/KAV.budget" "limit ${LIMIT}\nfile ${FILE_BUDGET}\nresident ${RESIDENT_BUDGET}\n")
  return()
endif()

set(KAV_COM_LIMIT 60000)
# What KAV.COM may take: bytes on disk, and bytes kept while its command
# interpreter runs (prefix, resident part, zeroed data, stack, live texts).
# tests/dos/test_dos.sh fails when either grows past its budget. Measured:
# 13,799 bytes on disk, 8,224 kept while the command runs.
set(KAV_COM_BUDGET 13860)
set(KAV_RESIDENT_BUDGET 8320)
# KAV.COM's own stack, in bytes (resident while the command runs). The
# deepest it went in every run of the DOS suites, the strict DOS's included,
# is 240 bytes (bench/dos_stack.sh, 474 runs); the 512 above that are for what runs on
# it unseen by DOSBox: a real DOS's entry frames, video BIOSes, hardware
# interrupts and the resident programs that hook them.
set(KAV_STACK_SIZE 752)
set(KAV_DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/dos/com.ld)
# KAV.COM's own: a resident and a transient part.
set(KAV_COM_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/dos/kav.ld)

add_compile_options(-Wall -Wextra ${KAV_WARNINGS} -ffunction-sections -fdata-sections)
# A build for measuring the stack: KAV.COM paints its stack at start and
# adds how deep it went to C:\KAVSTACK.TXT at each end (bench/dos_stack.sh).
option(KAV_STACK_PROBE "KAV.COM records its stack's depth" OFF)
if(KAV_STACK_PROBE)
  add_compile_definitions(KAV_STACK_PROBE)
endif()

# Link-time optimisation across the run-time services and the platform. The
# program's own code stays out of it: a failure is reported at the
# program's call of a run-time operation (its return address), so neither
# RunSelector nor the operations it calls may be inlined into each other.
add_compile_options(-flto)
add_link_options(-flto -ffunction-sections -fdata-sections)
file(GLOB KAV_PROGRAM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/selector/*.cpp)
set_source_files_properties(${KAV_PROGRAM_SOURCES} PROPERTIES COMPILE_OPTIONS -fno-lto)

# The platform: the start-up code on its own (every .COM links it), the
# rest as a library from which each program takes what it uses.
add_library(kav_dos_startup OBJECT platform/dos/startup.S)
# KAV.COM's own, which answers "KAV /?" before the program starts.
add_library(kav_com_startup OBJECT platform/dos/startup.S)
target_compile_definitions(kav_com_startup PRIVATE KAV_USAGE)
file(GLOB DOS_PLATFORM CONFIGURE_DEPENDS platform/dos/*.cpp platform/dos/*.S)
list(REMOVE_ITEM DOS_PLATFORM ${CMAKE_SOURCE_DIR}/platform/dos/startup.S)
set_source_files_properties(platform/dos/usage.cpp PROPERTIES COMPILE_DEFINITIONS KAV_VERSION="${PROJECT_VERSION}")
add_library(kav_dos_platform STATIC ${DOS_PLATFORM})
# The glove box's contract (glovebox.h): its entries are called through
# Interrupt alone, whose constraints take back ax, bx, cx and dx from each;
# an asm statement of its own that calls one could leave a register out.
foreach(source ${DOS_PLATFORM})
  if(source MATCHES "\\.cpp$")
    file(STRINGS ${source} own_calls REGEX "call[lw]|kav_int[0-9]")
    list(FILTER own_calls EXCLUDE REGEX "Interrupt<kav_int")
    if(own_calls)
      message(FATAL_ERROR "${source} calls the glove box other than through Interrupt (glovebox.h): ${own_calls}")
    endif()
  endif()
endforeach()
target_include_directories(kav_dos_platform PUBLIC ${CMAKE_SOURCE_DIR})

# Links a .COM program NAME.COM in `dir`: NAME.elf (with NAME.map) as the
# linker script (com.ld, or the one given) lays it out, unused sections
# dropped and any section the script does not place an error, then the raw
# image from offset 100h (or, given a packing command, what that makes).
function(kav_dos_program target name dir)
  set(script ${KAV_DOS_LINKER_SCRIPT})
  set(make_com ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${dir}/${name}.COM)
  if(ARGC GREATER 3)
    set(script ${ARGV3})
  endif()
  if(ARGC GREATER 4)
    set(make_com ${ARGV4} $<TARGET_FILE:${target}> ${dir}/${name}.COM)
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name}
    SUFFIX ".elf"
    RUNTIME_OUTPUT_DIRECTORY ${dir}
    LINK_DEPENDS ${script})
  target_link_options(${target} PRIVATE
    -T ${script}
    -Wl,--gc-sections
    -Wl,--orphan-handling=error
    -Wl,--build-id=none
    -Wl,--no-warn-rwx-segments
    -Wl,-Map=${dir}/${name}.map)
  # A link that fails leaves no .COM of an earlier build behind.
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -E rm -f ${dir}/${name}.COM
    VERBATIM)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${make_com}
    BYPRODUCTS ${dir}/${name}.COM
    VERBATIM)
endfunction()

# KAV.COM
add_executable(kav_com ${CORE_SOURCES} $<TARGET_OBJECTS:kav_com_startup>)
target_include_directories(kav_com PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(kav_com PRIVATE kav_dos_platform)
# KAV.COM holds its image packed, unpacked by its entry. The packer is a
# program of the build machine, built with its compiler.
set(KAV_DOS_PACK ${CMAKE_BINARY_DIR}/dos-pack)
set(pack_flags -std=c++20 -O2 -Wall -Wextra)
if(KAV_WERROR)
  list(APPEND pack_flags -Werror)
endif()
add_custom_command(OUTPUT ${KAV_DOS_PACK}
  COMMAND ${KAV_BUILD_CXX} ${pack_flags}
          -o ${KAV_DOS_PACK} ${CMAKE_SOURCE_DIR}/cmake/dos-pack.cpp
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/dos-pack.cpp
  VERBATIM)
add_custom_target(kav_dos_pack DEPENDS ${KAV_DOS_PACK})
add_dependencies(kav_com kav_dos_pack)
target_compile_definitions(kav_com_startup PRIVATE KAV_PACKED)
target_link_options(kav_com PRIVATE -Wl,--defsym=KAV_STACK_SIZE=${KAV_STACK_SIZE})
kav_dos_program(kav_com KAV ${CMAKE_BINARY_DIR} ${KAV_COM_LINKER_SCRIPT}
  "sh;${CMAKE_SOURCE_DIR}/cmake/dos-pack.sh;${CMAKE_OBJCOPY};${CMAKE_NM};${KAV_DOS_PACK}")
# A new packer or packing script makes KAV.COM again.
set_property(TARGET kav_com APPEND PROPERTY LINK_DEPENDS ${KAV_DOS_PACK} ${CMAKE_SOURCE_DIR}/cmake/dos-pack.sh)
add_custom_command(TARGET kav_com POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DKAV_COM=${CMAKE_BINARY_DIR}/KAV.COM -DKAV_ELF=$<TARGET_FILE:kav_com>
          -DNM=${CMAKE_NM} -DLIMIT=${KAV_COM_LIMIT} -DFILE_BUDGET=${KAV_COM_BUDGET}
          -DRESIDENT_BUDGET=${KAV_RESIDENT_BUDGET} -P ${CMAKE_CURRENT_LIST_FILE}
  BYPRODUCTS ${CMAKE_BINARY_DIR}/KAV.budget
  VERBATIM)

# kav_dos_helpers(PREFIX OUTDIR SOURCES...): each NAME.cpp becomes
# OUTDIR/NAME.COM (upper case), on the platform's start-up code and glove box;
# NAME.S is a whole program of its own. Their own code is compiled as written,
# without link-time optimisation: its inline assembly names its variables.
function(kav_dos_helpers prefix outdir)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -fno-lto)
  foreach(src ${ARGN})
    get_filename_component(name ${src} NAME_WE)
    get_filename_component(ext ${src} LAST_EXT)
    string(TOUPPER ${name} upper)
    set(target ${prefix}${name})
    if(ext STREQUAL ".S")
      add_executable(${target} ${src})
    else()
      add_executable(${target} ${src} $<TARGET_OBJECTS:kav_dos_startup>)
      target_link_libraries(${target} PRIVATE kav_dos_platform)
    endif()
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
    kav_dos_program(${target} ${upper} ${outdir})
  endforeach()
endfunction()

# The DOS helper programs of the tests: tests/dos/NAME becomes tests/NAME.COM.
file(GLOB DOS_HELPERS CONFIGURE_DEPENDS tests/dos/*.cpp tests/dos/*.S)
kav_dos_helpers(dos_helper_ ${CMAKE_BINARY_DIR}/tests ${DOS_HELPERS})
# UNPACK.COM unpacks the packer's test data, packed at build time.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/unpack-fixture.bin ${CMAKE_BINARY_DIR}/unpack-fixture.pk
  COMMAND ${KAV_DOS_PACK} fixture ${CMAKE_BINARY_DIR}/unpack-fixture.bin
  COMMAND ${KAV_DOS_PACK} ${CMAKE_BINARY_DIR}/unpack-fixture.bin ${CMAKE_BINARY_DIR}/unpack-fixture.pk
  DEPENDS ${KAV_DOS_PACK}
  VERBATIM)
set_source_files_properties(tests/dos/unpack.S PROPERTIES
  COMPILE_OPTIONS "-fno-lto;-Wa,-I${CMAKE_BINARY_DIR}"
  OBJECT_DEPENDS "${CMAKE_BINARY_DIR}/unpack-fixture.bin;${CMAKE_BINARY_DIR}/unpack-fixture.pk")
add_dependencies(dos_helper_unpack kav_dos_pack)

# The DOS helper programs of the benchmarks: bench/dos/NAME becomes bench/NAME.COM.
file(GLOB DOS_BENCH_HELPERS CONFIGURE_DEPENDS bench/dos/*.cpp bench/dos/*.S)
kav_dos_helpers(dos_bench_ ${CMAKE_BINARY_DIR}/bench ${DOS_BENCH_HELPERS})
include(cmake/dos-dist.cmake OPTIONAL)
