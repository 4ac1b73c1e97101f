# What `cmake --install` puts in place, for a user's session to start the wallpaper as its
# background: the program, a desktop entry, a systemd user unit bound to the graphical session
# and an XDG autostart entry that a session without systemd can copy into ~/.config/autostart.
# The unit names the installed program by the prefix given at install time, so that
# `cmake --install build --prefix DIR` writes a unit that runs DIR/bin/nimbrel.
include(GNUInstallDirs)
install(TARGETS nimbrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/nimbrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/nimbrel-autostart.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/nimbrel/autostart
        RENAME nimbrel.desktop)
install(CODE "
  set(unit_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user\")
  set(BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${unit_dir}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/data/nimbrel.service.in\" \"\${unit_dir}/nimbrel.service\" @ONLY)
  message(STATUS \"Installing: \${unit_dir}/nimbrel.service\")
")
