# The Windows package, build/win/kav-win64.zip: KAV.EXE, KAV.TXT (how to use
# kav with cmd.exe and Task Scheduler) and the sample day files SUN.BAT ...
# SAT.BAT, all at the top of the archive, every text with CRLF line ends.
#
# Included by cmake/win.cmake. Run as a script (cmake -DKAV_DIST_... -P
# win-dist.cmake) it lays out build/win/dist and makes the zip.

include(${CMAKE_CURRENT_LIST_DIR}/dist-common.cmake)

if(CMAKE_SCRIPT_MODE_FILE)
  # Inputs: KAV_DIST_EXE, KAV_DIST_TXT, KAV_DIST_DAYS (a list), KAV_DIST_DIR,
  # KAV_DIST_ZIP, KAV_DIST_ZIP_TOOL (zip, or empty for CMake's own writer).
  file(REMOVE_RECURSE "${KAV_DIST_DIR}")
  file(REMOVE "${KAV_DIST_ZIP}")
  file(MAKE_DIRECTORY "${KAV_DIST_DIR}")
  set(members KAV.EXE KAV.TXT)
  file(COPY_FILE "${KAV_DIST_EXE}" "${KAV_DIST_DIR}/KAV.EXE")
  kav_dist_copy_crlf("${KAV_DIST_TXT}" "${KAV_DIST_DIR}/KAV.TXT")
  foreach(day IN LISTS KAV_DIST_DAYS)
    get_filename_component(name "${day}" NAME)
    string(TOUPPER "${name}" name)
    kav_dist_copy_crlf("${day}" "${KAV_DIST_DIR}/${name}")
    list(APPEND members ${name})
  endforeach()

  kav_dist_zip("${KAV_DIST_ZIP}" "${KAV_DIST_ZIP_TOOL}" "${KAV_DIST_DIR}" "" ${members})
  return()
endif()

kav_dist_inputs()
set(KAV_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(KAV_DIST_ZIP ${CMAKE_BINARY_DIR}/kav-win64.zip)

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
          ${CMAKE_CURRENT_LIST_DIR}/dist-common.cmake
  COMMENT "Laying out dist/ and kav-win64.zip"
  VERBATIM)
add_custom_target(dist ALL DEPENDS ${KAV_DIST_ZIP})
