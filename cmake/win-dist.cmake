# The Windows package, build/win/kav-win64.zip: KAV.EXE, KAV.TXT (how to use
# kav with cmd.exe and Task Scheduler) and the sample day files SUN.BAT ...
# SAT.BAT, all at the top of the archive, every text with CRLF line ends.
#
# Included by cmake/win.cmake. Run as a script (cmake -DKAV_DIST_... -P
# win-dist.cmake) it lays out build/win/dist and makes the zip.

if(CMAKE_SCRIPT_MODE_FILE)
  # Inputs: KAV_DIST_EXE, KAV_DIST_TXT, KAV_DIST_DAYS (a list), KAV_DIST_DIR,
  # KAV_DIST_ZIP, KAV_DIST_ZIP_TOOL (zip, or empty for CMake's own writer).
  function(write_crlf_text from to)
    file(READ "${from}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    if(text MATCHES "\r")
      message(FATAL_ERROR "${from}: a carriage return that does not end a line")
    endif()
    if(NOT text MATCHES "\n$")
      string(APPEND text "\n")
    endif()
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${to}" "${text}")
  endfunction()

  file(REMOVE_RECURSE "${KAV_DIST_DIR}")
  file(REMOVE "${KAV_DIST_ZIP}")
  file(MAKE_DIRECTORY "${KAV_DIST_DIR}")
  set(members KAV.EXE KAV.TXT)
  file(COPY_FILE "${KAV_DIST_EXE}" "${KAV_DIST_DIR}/KAV.EXE")
  write_crlf_text("${KAV_DIST_TXT}" "${KAV_DIST_DIR}/KAV.TXT")
  foreach(day IN LISTS KAV_DIST_DAYS)
    get_filename_component(name "${day}" NAME)
    string(TOUPPER "${name}" name)
    write_crlf_text("${day}" "${KAV_DIST_DIR}/${name}")
    list(APPEND members ${name})
  endforeach()

  if(KAV_DIST_ZIP_TOOL)
    execute_process(COMMAND "${KAV_DIST_ZIP_TOOL}" -q -X -D "${KAV_DIST_ZIP}" ${members}
                    WORKING_DIRECTORY "${KAV_DIST_DIR}" RESULT_VARIABLE failed)
  else()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${KAV_DIST_ZIP}" --format=zip ${members}
                    WORKING_DIRECTORY "${KAV_DIST_DIR}" RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(FATAL_ERROR "kav-win64.zip could not be made (${failed})")
  endif()
  return()
endif()

find_program(KAV_ZIP_TOOL zip)
if(NOT KAV_ZIP_TOOL)
  set(KAV_ZIP_TOOL "")
endif()

set(KAV_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(KAV_DIST_ZIP ${CMAKE_BINARY_DIR}/kav-win64.zip)
set(KAV_DIST_DAYS "")
foreach(day sun mon tue wed thu fri sat)
  list(APPEND KAV_DIST_DAYS ${CMAKE_SOURCE_DIR}/demo/${day}.bat)
endforeach()

add_custom_command(
  OUTPUT ${KAV_DIST_ZIP}
  COMMAND ${CMAKE_COMMAND}
          -DKAV_DIST_EXE=$<TARGET_FILE:kav>
          -DKAV_DIST_TXT=${CMAKE_SOURCE_DIR}/dist/win/KAV.TXT
          "-DKAV_DIST_DAYS=${KAV_DIST_DAYS}"
          -DKAV_DIST_DIR=${KAV_DIST_DIR}
          -DKAV_DIST_ZIP=${KAV_DIST_ZIP}
          -DKAV_DIST_ZIP_TOOL=${KAV_ZIP_TOOL}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS kav ${CMAKE_SOURCE_DIR}/dist/win/KAV.TXT ${KAV_DIST_DAYS} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Laying out dist/ and kav-win64.zip"
  VERBATIM)
add_custom_target(dist ALL DEPENDS ${KAV_DIST_ZIP})
