# Installation of the host build and its Debian package.
#
#   cmake --install build/host --prefix P   P/bin/kav, P/bin/kavsh, their manual pages in
#                                           P/share/man/man1, the README and the sample day
#                                           files in P/share/doc/kav
#   cd build/host && cpack -G DEB           kav_VERSION_ARCH.deb, installing under /usr
#
# kavsh goes beside kav: with COMSPEC unset, kav's default \COMMAND.COM is the kavsh in its
# own directory, so the installed pair works from any directory.

include(GNUInstallDirs)

install(TARGETS kav RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kavsh)
  install(TARGETS kavsh RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${CMAKE_SOURCE_DIR}/man/kav.1 ${CMAKE_SOURCE_DIR}/man/kavsh.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

file(GLOB KAV_DAY_FILES ${CMAKE_SOURCE_DIR}/demo/*.bat)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${KAV_DAY_FILES}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Only the files above go into it (nothing of the tests installs).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kav project")
set(CPACK_PACKAGE_CONTACT "kav project <kav@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "daily batch selector: copies the weekday's batch file over today.bat")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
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

# kav and kavsh link libstdc++ and libgcc statically: libc is their only shared library.
find_program(KAV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KAV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/")

include(CPack)
