# Installation of the host build and its Debian package.
#
#   cmake --install build/host --prefix P   P/bin/kav and P/bin/kavsh (stripped), their debug
#                                           information in P/bin/.debug, the manual pages in
#                                           P/share/man/man1 (compressed), the sample day files,
#                                           the copyright and the changelog in P/share/doc/kav
#   cd build/host && cpack -G DEB           kav_VERSION_ARCH.deb, installing under /usr, with the
#                                           debug information in /usr/lib/debug/usr/bin
#
# kavsh goes beside kav: with COMSPEC unset, kav's default \COMMAND.COM is the kavsh in its
# own directory, so the installed pair works from any directory.

include(GNUInstallDirs)

install(TARGETS kav RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kavsh)
  install(TARGETS kavsh RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The programs installed stripped, each with its debug information (the line tables that
# addr2line reads for a report's location) in NAME.debug, which the stripped program names
# in a GNU debug link. addr2line and gdb look for that file beside the program, in its
# .debug directory and under /usr/lib/debug: the last for the /usr prefix of the Debian
# package, .debug for any other.
install(CODE "
  set(bindir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(debugdir \"/usr/lib/debug\${bindir}\")
    # What lintian is told to accept there, each with its reason.
    file(INSTALL \"${CMAKE_SOURCE_DIR}/dist/debian/lintian-overrides\"
         DESTINATION /usr/share/lintian/overrides RENAME kav)
  else()
    set(debugdir \"\${bindir}/.debug\")
  endif()
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${debugdir}\")
  foreach(program kav kavsh)
    set(file \"\$ENV{DESTDIR}\${bindir}/\${program}\")
    set(debug \"\$ENV{DESTDIR}\${debugdir}/\${program}.debug\")
    if(EXISTS \"\${file}\")
      message(STATUS \"Stripping: \${file}, its debug information in \${debug}\")
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug --compress-debug-sections \"\${file}\" \"\${debug}\"
                      COMMAND_ERROR_IS_FATAL ANY)
      file(CHMOD \"\${debug}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-all --remove-section=.comment
                              \"--add-gnu-debuglink=\${debug}\" \"\${file}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
")

# Manual pages and the changelog compressed as Debian wants them: gzip -9, no name or time
# stamp in the header, so that the same sources give the same files.
find_program(KAV_GZIP gzip REQUIRED)
set(KAV_DOC_BUILD ${CMAKE_BINARY_DIR}/doc)
set(KAV_COMPRESSED)
foreach(source man/kav.1 man/kavsh.1 dist/debian/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${KAV_DOC_BUILD}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KAV_DOC_BUILD}
    COMMAND ${KAV_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/${source} > ${KAV_DOC_BUILD}/${name}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND KAV_COMPRESSED ${KAV_DOC_BUILD}/${name}.gz)
endforeach()
add_custom_target(kav_docs ALL DEPENDS ${KAV_COMPRESSED})

install(FILES ${KAV_DOC_BUILD}/kav.1.gz ${KAV_DOC_BUILD}/kavsh.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The user's documentation is the manual pages; the doc directory holds what Debian asks
# for there (the copyright and the changelog) and the sample day files.
file(GLOB KAV_DAY_FILES ${CMAKE_SOURCE_DIR}/demo/*.bat)
install(FILES ${CMAKE_SOURCE_DIR}/dist/debian/copyright ${KAV_DOC_BUILD}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${KAV_DAY_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Debian package. Only the files above go into it (nothing of the tests installs).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kav project")
set(CPACK_PACKAGE_CONTACT "kav project <kav@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "daily batch selector: copies the weekday's batch file over today.bat")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed with DESTDIR and the prefix /usr itself, so that the install step above puts the
# debug information under /usr/lib/debug.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description; CPack puts the summary first and indents the lines as deb-control(5)
# wants them, an empty line becoming " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "kav reads the date once, prints the day's number (0 Sunday to 6 Saturday)
and has its command interpreter, kavsh, copy that weekday's batch file
(sun.bat ... sat.bat) over today.bat in the current directory. It is the
POSIX build of a DOS utility: run it from cron or a login script to have the
day's commands ready.

kavsh carries out the copy atomically, so an interrupted run never leaves a
half-written today.bat.")

# kav links libstdc++ and libgcc statically, so libc is its only shared library; kavsh is static.
find_program(KAV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KAV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/")

include(CPack)
