# The Windows package, build/win/kav-VERSION-win64.zip: KAV.EXE, KAV.TXT (how
# to use kav with cmd.exe and Task Scheduler), kav-task.xml (the Task
# Scheduler task, in UTF-16 as Task Scheduler exports its tasks), LICENSE.TXT and the
# sample day files SUN.BAT ... SAT.BAT, all at the top of the archive, every
# text with CRLF line ends.
#
# Included by cmake/win.cmake. Run as a script (cmake -DKAV_DIST_... -P
# win-dist.cmake) it lays out build/win/dist and makes the zip.

include(${CMAKE_CURRENT_LIST_DIR}/dist-common.cmake)

if(CMAKE_SCRIPT_MODE_FILE)
  # Inputs: KAV_DIST_EXE, KAV_DIST_TXT, KAV_DIST_TASK, KAV_DIST_DAYS (a list),
  # KAV_DIST_CHANGELOG_EPOCH, KAV_DIST_DIR, KAV_DIST_ZIP, KAV_DIST_ZIP_TOOL (zip, or empty for CMake's
  # own writer), KAV_DIST_ICONV.
  kav_dist_epoch()
  file(REMOVE_RECURSE "${KAV_DIST_DIR}")
  file(REMOVE "${KAV_DIST_ZIP}")
  file(MAKE_DIRECTORY "${KAV_DIST_DIR}")
  set(members KAV.EXE KAV.TXT LICENSE.TXT kav-task.xml)
  file(COPY_FILE "${KAV_DIST_EXE}" "${KAV_DIST_DIR}/KAV.EXE")
  kav_dist_copy_crlf("${KAV_DIST_TXT}" "${KAV_DIST_DIR}/KAV.TXT")
  kav_dist_copy_crlf("${KAV_DIST_LICENSE}" "${KAV_DIST_DIR}/LICENSE.TXT")
  # The task's source begins with a UTF-8 byte order mark, which becomes
  # UTF-16's.
  kav_dist_copy_crlf("${KAV_DIST_TASK}" "${KAV_DIST_DIR}/kav-task.utf8")
  execute_process(COMMAND "${KAV_DIST_ICONV}" -f UTF-8 -t UTF-16LE "${KAV_DIST_DIR}/kav-task.utf8"
                  OUTPUT_FILE "${KAV_DIST_DIR}/kav-task.xml" RESULT_VARIABLE failed)
  file(REMOVE "${KAV_DIST_DIR}/kav-task.utf8")
  if(failed)
    message(FATAL_ERROR "kav-task.xml could not be made (${failed})")
  endif()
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
find_program(KAV_ICONV iconv REQUIRED)
set(KAV_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(KAV_DIST_ZIP ${CMAKE_BINARY_DIR}/kav-${PROJECT_VERSION}-win64.zip)

add_custom_command(
  OUTPUT ${KAV_DIST_ZIP}
  COMMAND ${CMAKE_COMMAND}
          -DKAV_DIST_EXE=$<TARGET_FILE:kav>
          -DKAV_DIST_TXT=${CMAKE_SOURCE_DIR}/dist/win/KAV.TXT
          -DKAV_DIST_TASK=${CMAKE_SOURCE_DIR}/dist/win/kav-task.xml
          -DKAV_DIST_ICONV=${KAV_ICONV}
          "-DKAV_DIST_DAYS=${KAV_DIST_DAYS}"
          -DKAV_DIST_LICENSE=${KAV_DIST_LICENSE}
          -DKAV_DIST_DIR=${KAV_DIST_DIR}
          -DKAV_DIST_ZIP=${KAV_DIST_ZIP}
          -DKAV_DIST_ZIP_TOOL=${KAV_ZIP_TOOL}
          -DKAV_DIST_CHANGELOG_EPOCH=${KAV_DIST_CHANGELOG_EPOCH}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS kav ${CMAKE_SOURCE_DIR}/dist/win/KAV.TXT ${CMAKE_SOURCE_DIR}/dist/win/kav-task.xml ${KAV_DIST_DAYS} ${KAV_DIST_LICENSE}
          ${CMAKE_CURRENT_LIST_FILE}
          ${CMAKE_CURRENT_LIST_DIR}/dist-common.cmake ${KAV_DIST_CHANGELOG}
  COMMENT "Laying out dist/ and kav-${PROJECT_VERSION}-win64.zip"
  VERBATIM)
add_custom_target(dist ALL DEPENDS ${KAV_DIST_ZIP})
