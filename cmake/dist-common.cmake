# What the DOS and the Windows packages share: their text files with CRLF
# line ends, their zip, the sample day files and the zip tool.
#
# Included by cmake/dos-dist.cmake and cmake/win-dist.cmake, in both of
# their modes (the configure step and the script that lays out the package).

# kav_dist_read_text(FROM VAR): FROM's text, LF or CRLF line ends, with LF
# ones; a last line without an end gets one.
function(kav_dist_read_text from var)
  file(READ "${from}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  if(text MATCHES "\r")
    message(FATAL_ERROR "${from}: a carriage return that does not end a line")
  endif()
  if(NOT text MATCHES "\n$")
    string(APPEND text "\n")
  endif()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# kav_dist_write_crlf(TO TEXT): TEXT (LF line ends) written to TO with CRLF ones.
function(kav_dist_write_crlf to text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${to}" "${text}")
endfunction()

# kav_dist_copy_crlf(FROM TO): FROM's text written to TO with CRLF line ends.
function(kav_dist_copy_crlf from to)
  kav_dist_read_text("${from}" text)
  kav_dist_write_crlf("${to}" "${text}")
endfunction()

# kav_dist_zip(ZIP TOOL DIR FLAGS MEMBER...): ZIP made of DIR's MEMBERs, in
# that order, by TOOL (zip, given FLAGS too) or, when TOOL is empty, by
# CMake's own zip writer. Every entry is dated KAV_DIST_EPOCH (seconds since
# 1970, UTC) and the zip's times are read in UTC, so that two builds give
# the same bytes wherever and whenever they run: the members are copied to a
# folder of their own and dated there, DIR left as it is.
function(kav_dist_zip zip tool dir flags)
  if(NOT KAV_DIST_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "kav_dist_zip: no KAV_DIST_EPOCH")
  endif()
  set(stage "${zip}.members")
  file(REMOVE_RECURSE "${stage}")
  foreach(member IN LISTS ARGN)
    get_filename_component(folder "${stage}/${member}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${dir}/${member}" "${stage}/${member}")
  endforeach()
  execute_process(COMMAND touch -d "@${KAV_DIST_EPOCH}" ${ARGN} WORKING_DIRECTORY "${stage}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the members of ${zip} could not be dated (${failed})")
  endif()
  if(tool)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC0 "${tool}" -q -X -D ${flags} "${zip}" ${ARGN}
                    WORKING_DIRECTORY "${stage}" RESULT_VARIABLE failed)
  else()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC0 "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip ${ARGN}
                    WORKING_DIRECTORY "${stage}" RESULT_VARIABLE failed)
  endif()
  file(REMOVE_RECURSE "${stage}")
  if(failed)
    get_filename_component(name "${zip}" NAME)
    message(FATAL_ERROR "${name} could not be made (${failed})")
  endif()
endfunction()

# kav_dist_inputs(): sets KAV_DIST_CHANGELOG_EPOCH (the latest debian/changelog
# entry's date), KAV_ZIP_TOOL (zip, or empty), KAV_DIST_DAYS (the
# sample day files, Sunday first) and KAV_DIST_LICENSE (the text of the
# Apache License 2.0, which the zips carry as LICENSE.TXT: Debian's copy,
# from base-files; the repository holds none) for the configure step.
# kav_dist_changelog_epoch(): KAV_DIST_CHANGELOG_EPOCH, the date of the latest
# debian/changelog entry in seconds since 1970 (what Debian's tools give as
# SOURCE_DATE_EPOCH), for the configure step.
macro(kav_dist_changelog_epoch)
  set(KAV_DIST_CHANGELOG ${CMAKE_SOURCE_DIR}/debian/changelog)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KAV_DIST_CHANGELOG})
  file(STRINGS ${KAV_DIST_CHANGELOG} kav_trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" kav_trailer "${kav_trailer}")
  execute_process(COMMAND date -u -d "${kav_trailer}" +%s OUTPUT_VARIABLE KAV_DIST_CHANGELOG_EPOCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE kav_failed)
  if(kav_failed OR NOT KAV_DIST_CHANGELOG_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${KAV_DIST_CHANGELOG}: no date in its latest entry ('${kav_trailer}')")
  endif()
endmacro()

# kav_dist_epoch(): KAV_DIST_EPOCH in the script that lays out a package:
# SOURCE_DATE_EPOCH from the build's environment, else KAV_DIST_CHANGELOG_EPOCH
# as the configure step found it.
macro(kav_dist_epoch)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(KAV_DIST_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  else()
    set(KAV_DIST_EPOCH "${KAV_DIST_CHANGELOG_EPOCH}")
  endif()
endmacro()

macro(kav_dist_inputs)
  set(KAV_DIST_LICENSE /usr/share/common-licenses/Apache-2.0 CACHE FILEPATH
      "The text of the Apache License 2.0, copied into the zips")
  if(NOT EXISTS "${KAV_DIST_LICENSE}")
    message(FATAL_ERROR "${KAV_DIST_LICENSE}: no licence text for the zips (Debian package base-files; "
                        "or set KAV_DIST_LICENSE to a copy of the Apache License 2.0)")
  endif()
  kav_dist_changelog_epoch()
  find_program(KAV_ZIP_TOOL zip)
  if(NOT KAV_ZIP_TOOL)
    set(KAV_ZIP_TOOL "")
  endif()
  set(KAV_DIST_DAYS "")
  foreach(day sun mon tue wed thu fri sat)
    list(APPEND KAV_DIST_DAYS ${CMAKE_SOURCE_DIR}/dist/days/${day}.bat)
  endforeach()
endmacro()
