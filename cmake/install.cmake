# Installation of the host build, for cmake --install and for the Debian package
# (debian/, built by dh with its CMake support, which strips the programs into a
# -dbgsym package and compresses the manual pages and the changelog).
#
#   cmake --install build/host --prefix P
#       P/bin/kav and P/bin/kavsh (with their line tables, for addr2line),
#       P/share/man/man1/kav.1 and kavsh.1,
#       the systemd user units kav.service and kav.timer in P/share/systemd/user
#       (P/lib/systemd/user for the prefix /usr), kav.service naming P/bin/kav,
#       P/share/doc/kav: the copyright, the changelog, examples/ (the day files)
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
install(FILES ${CMAKE_SOURCE_DIR}/debian/copyright ${CMAKE_SOURCE_DIR}/debian/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${KAV_DAY_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The user units. The prefix is known only at install time (cmake --install --prefix), so
# kav.service is made then, naming the installed kav: the user manager's PATH does not
# hold ~/.local/bin. systemd looks for user units in /usr/lib/systemd/user and in
# PREFIX/share/systemd/user for /usr/local and for ~/.local (XDG_DATA_HOME).
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(unitdir \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/user\")
  else()
    set(unitdir \"\${CMAKE_INSTALL_PREFIX}/share/systemd/user\")
  endif()
  set(KAV_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/dist/systemd/kav.service.in\"
                 \"${CMAKE_BINARY_DIR}/systemd/kav.service\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/systemd/kav.service\" \"${CMAKE_SOURCE_DIR}/dist/systemd/kav.timer\"
       DESTINATION \"\${unitdir}\" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
")
