# The DOS package of KAV.COM, laid out as FreeDOS packages are, and its zip:
#
#   build/dos/dist/APPINFO/KAV.LSM     the package description
#   build/dos/dist/BIN/KAV.COM
#   build/dos/dist/DOC/KAV/KAV.TXT     the manual
#   build/dos/dist/DOC/KAV/SUN.BAT ... SAT.BAT   the sample day files
#   build/dos/dist/DOC/KAV/LICENSE.TXT the Apache License 2.0
#   build/dos/dist/SOURCE/KAV/SOURCES.ZIP   the sources, long names and all
#   build/dos/kav.zip                  the same tree, files only
#
# Every name is 8.3 and upper case, every text file has CRLF line ends and
# KAV.TXT no line longer than 80 columns; the build fails otherwise.
#
# Included by the DOS build (cmake/dos.cmake). The target `dist` depends on
# the file KAV.COM and, at the end of the configure step, on whichever of
# the targets kavcom or kav_com makes it, so the include may come before or
# after that target. Run as a script (cmake -DKAV_DIST_... -P dos-dist.cmake)
# it lays out the tree and makes the zip.

include(${CMAKE_CURRENT_LIST_DIR}/dist-common.cmake)

if(CMAKE_SCRIPT_MODE_FILE)
  # Inputs: KAV_DIST_COM (KAV.COM), KAV_DIST_LSM (the configured KAV.LSM),
  # KAV_DIST_TXT (KAV.TXT), KAV_DIST_DAYS (the day files, a list),
  # KAV_DIST_LICENSE (the licence's text), KAV_DIST_SOURCE_DIR and
  # KAV_DIST_SOURCES (the sources, relative to it, a list),
  # KAV_DIST_CHANGELOG_EPOCH (the date of every entry, unless SOURCE_DATE_EPOCH
  # is set), KAV_DIST_DIR (the tree to make), KAV_DIST_ZIP, KAV_DIST_ZIP_TOOL (zip,
  # or empty for CMake's own zip writer).
  set(max_columns 80)

  # Text with CRLF line ends from text with LF or CRLF ones; a last line
  # without an end gets one.
  function(write_dos_text from to check_width)
    kav_dist_read_text("${from}" text)
    if(NOT text MATCHES "^[\t\n -~]*$")
      message(FATAL_ERROR "${from}: only printable ASCII, tabs and line ends belong in a DOS text")
    endif()
    if(check_width)
      if(text MATCHES "\t")
        message(FATAL_ERROR "${from}: tabs would make the width depend on the viewer")
      endif()
      string(REPEAT "[^\n]" ${max_columns} line_of_max)
      if(text MATCHES "${line_of_max}[^\n]")
        string(REGEX MATCH "[^\n]*${line_of_max}[^\n]*" long "${text}")
        message(FATAL_ERROR "${from}: a line longer than ${max_columns} columns: ${long}")
      endif()
    endif()
    kav_dist_write_crlf("${to}" "${text}")
  endfunction()

  kav_dist_epoch()
  file(REMOVE_RECURSE "${KAV_DIST_DIR}")
  file(REMOVE "${KAV_DIST_ZIP}")
  file(MAKE_DIRECTORY "${KAV_DIST_DIR}/APPINFO" "${KAV_DIST_DIR}/BIN" "${KAV_DIST_DIR}/DOC/KAV"
       "${KAV_DIST_DIR}/SOURCE/KAV")

  set(members APPINFO/KAV.LSM BIN/KAV.COM DOC/KAV/KAV.TXT DOC/KAV/LICENSE.TXT SOURCE/KAV/SOURCES.ZIP)
  write_dos_text("${KAV_DIST_LICENSE}" "${KAV_DIST_DIR}/DOC/KAV/LICENSE.TXT" ON)
  # The sources keep their own names and line ends: they build on the host.
  kav_dist_zip("${KAV_DIST_DIR}/SOURCE/KAV/SOURCES.ZIP" "${KAV_DIST_ZIP_TOOL}" "${KAV_DIST_SOURCE_DIR}" "" ${KAV_DIST_SOURCES})
  write_dos_text("${KAV_DIST_LSM}" "${KAV_DIST_DIR}/APPINFO/KAV.LSM" ON)
  file(COPY_FILE "${KAV_DIST_COM}" "${KAV_DIST_DIR}/BIN/KAV.COM")
  write_dos_text("${KAV_DIST_TXT}" "${KAV_DIST_DIR}/DOC/KAV/KAV.TXT" ON)
  foreach(day IN LISTS KAV_DIST_DAYS)
    get_filename_component(name "${day}" NAME)
    string(TOUPPER "${name}" name)
    write_dos_text("${day}" "${KAV_DIST_DIR}/DOC/KAV/${name}" OFF)
    list(APPEND members DOC/KAV/${name})
  endforeach()

  foreach(member IN LISTS members)
    string(REPLACE "/" ";" parts "${member}")
    foreach(part IN LISTS parts)
      if(NOT part MATCHES "^[A-Z0-9_]+(\\.[A-Z0-9_]+)?$")
        message(FATAL_ERROR "${member}: not an upper-case DOS name")
      endif()
      string(FIND "${part}" "." dot)
      string(LENGTH "${part}" length)
      if(dot EQUAL -1)
        set(dot ${length})
      endif()
      math(EXPR ext_length "${length} - ${dot} - 1")
      if(dot GREATER 8 OR ext_length GREATER 3)
        message(FATAL_ERROR "${member}: not an 8.3 name")
      endif()
    endforeach()
  endforeach()

  # Files only, in a fixed order; the directories come with them. zip -k
  # stores DOS attributes, as a DOS program made the archive.
  kav_dist_zip("${KAV_DIST_ZIP}" "${KAV_DIST_ZIP_TOOL}" "${KAV_DIST_DIR}" -k ${members})
  return()
endif()

if(NOT KAV_DOS)
  return()
endif()

set(KAV_COPYING_POLICY "Apache License, Version 2.0")
# The release's date: that of the changelog's latest entry (its trailer line,
# " -- NAME <ADDRESS>  Tue, 22 Dec 2026 12:00:00 +0000"), whenever it is built.
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog kav_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT kav_trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "debian/changelog: no date in its first trailer line: ${kav_trailer}")
endif()
set(kav_day ${CMAKE_MATCH_1})
set(kav_year ${CMAKE_MATCH_3})
set(kav_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND kav_months ${CMAKE_MATCH_2} kav_month)
if(kav_month EQUAL -1)
  message(FATAL_ERROR "debian/changelog: no month ${CMAKE_MATCH_2}")
endif()
math(EXPR kav_month "${kav_month} + 1")
string(LENGTH "${kav_day}" kav_length)
if(kav_length EQUAL 1)
  set(kav_day 0${kav_day})
endif()
if(kav_month LESS 10)
  set(kav_month 0${kav_month})
endif()
set(KAV_ENTERED_DATE ${kav_year}-${kav_month}-${kav_day})
configure_file(${CMAKE_SOURCE_DIR}/dist/dos/KAV.LSM.in ${CMAKE_BINARY_DIR}/dist-src/KAV.LSM @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/debian/changelog)

# The sources for SOURCE\KAV\SOURCES.ZIP: what builds and tests every build,
# relative to the top of the repository, in a fixed order.
file(GLOB_RECURSE KAV_DIST_SOURCES RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/selector/* ${CMAKE_SOURCE_DIR}/runtime/* ${CMAKE_SOURCE_DIR}/platform/*
     ${CMAKE_SOURCE_DIR}/shell/* ${CMAKE_SOURCE_DIR}/cmake/* ${CMAKE_SOURCE_DIR}/man/*
     ${CMAKE_SOURCE_DIR}/dist/* ${CMAKE_SOURCE_DIR}/demo/* ${CMAKE_SOURCE_DIR}/debian/*
     ${CMAKE_SOURCE_DIR}/tests/* ${CMAKE_SOURCE_DIR}/bench/* ${CMAKE_SOURCE_DIR}/tools/*
     ${CMAKE_SOURCE_DIR}/.ci/*)
list(FILTER KAV_DIST_SOURCES EXCLUDE REGEX "^debian/(\\.debhelper/|kav/|kav-dbgsym/|files$|.*substvars$|debhelper-build-stamp$)")
list(APPEND KAV_DIST_SOURCES CMakeLists.txt CMakePresets.json LICENSE README.md run test .gitignore)
list(SORT KAV_DIST_SOURCES)
set(KAV_DIST_SOURCE_FILES)
foreach(source IN LISTS KAV_DIST_SOURCES)
  list(APPEND KAV_DIST_SOURCE_FILES ${CMAKE_SOURCE_DIR}/${source})
endforeach()

set(KAV_COM_FILE ${CMAKE_BINARY_DIR}/KAV.COM)
set(KAV_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(KAV_DIST_ZIP ${CMAKE_BINARY_DIR}/kav.zip)
kav_dist_inputs()

add_custom_command(
  OUTPUT ${KAV_DIST_ZIP}
  BYPRODUCTS ${KAV_DIST_DIR}/BIN/KAV.COM
  COMMAND ${CMAKE_COMMAND}
          -DKAV_DIST_COM=${KAV_COM_FILE}
          -DKAV_DIST_LSM=${CMAKE_BINARY_DIR}/dist-src/KAV.LSM
          -DKAV_DIST_TXT=${CMAKE_SOURCE_DIR}/dist/dos/KAV.TXT
          "-DKAV_DIST_DAYS=${KAV_DIST_DAYS}"
          -DKAV_DIST_LICENSE=${KAV_DIST_LICENSE}
          -DKAV_DIST_SOURCE_DIR=${CMAKE_SOURCE_DIR}
          "-DKAV_DIST_SOURCES=${KAV_DIST_SOURCES}"
          -DKAV_DIST_DIR=${KAV_DIST_DIR}
          -DKAV_DIST_ZIP=${KAV_DIST_ZIP}
          -DKAV_DIST_ZIP_TOOL=${KAV_ZIP_TOOL}
          -DKAV_DIST_CHANGELOG_EPOCH=${KAV_DIST_CHANGELOG_EPOCH}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${KAV_COM_FILE}
          ${CMAKE_BINARY_DIR}/dist-src/KAV.LSM
          ${CMAKE_SOURCE_DIR}/dist/dos/KAV.TXT
          ${KAV_DIST_DAYS}
          ${KAV_DIST_LICENSE}
          ${KAV_DIST_SOURCE_FILES}
          ${CMAKE_CURRENT_LIST_FILE}
          ${CMAKE_CURRENT_LIST_DIR}/dist-common.cmake ${KAV_DIST_CHANGELOG}
  COMMENT "Laying out dist/ and kav.zip"
  VERBATIM)
add_custom_target(dist ALL DEPENDS ${KAV_DIST_ZIP})

# KAV.COM is the by-product of a link step: the file alone names no rule
# that makes it, so `dist` also waits for the target that does.
function(kav_dist_attach)
  foreach(maker kavcom kav_com)
    if(TARGET ${maker})
      add_dependencies(dist ${maker})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL kav_dist_attach)
