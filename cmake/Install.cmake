# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes of it: the
# binary, nimbrel(1) and the bash, zsh and fish completions (all written from the command
# line's own tree by nimbrel-docs), the copyright and the changelog; and, for a user's session
# to start the wallpaper as its background, a desktop entry, a systemd user unit bound to the
# graphical session and an XDG autostart entry that a session without systemd can copy into
# ~/.config/autostart.
include(GNUInstallDirs)

add_executable(nimbrel-docs ${CMAKE_SOURCE_DIR}/tools/docs.cpp)
target_link_libraries(nimbrel-docs PRIVATE nimbrel_app)

# The man page's date: the build's (SOURCE_DATE_EPOCH when set, for reproducible builds).
string(TIMESTAMP NIMBREL_BUILD_DATE "%Y-%m-%d" UTC)
set(NIMBREL_DOCS ${CMAKE_BINARY_DIR}/docs)
add_custom_command(
  OUTPUT ${NIMBREL_DOCS}/nimbrel.1.gz ${NIMBREL_DOCS}/nimbrel.bash ${NIMBREL_DOCS}/_nimbrel
         ${NIMBREL_DOCS}/nimbrel.fish
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NIMBREL_DOCS}
  COMMAND nimbrel-docs ${PROJECT_VERSION} ${NIMBREL_BUILD_DATE} ${NIMBREL_DOCS}/nimbrel.1
          ${NIMBREL_DOCS}/nimbrel.bash ${NIMBREL_DOCS}/_nimbrel ${NIMBREL_DOCS}/nimbrel.fish
  COMMAND gzip -9nf ${NIMBREL_DOCS}/nimbrel.1
  DEPENDS nimbrel-docs
  VERBATIM)
add_custom_command(
  OUTPUT ${NIMBREL_DOCS}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NIMBREL_DOCS}
  COMMAND sh -c "gzip -9nc '${CMAKE_SOURCE_DIR}/packaging/changelog.Debian' > '${NIMBREL_DOCS}/changelog.Debian.gz'"
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog.Debian
  VERBATIM)
add_custom_target(nimbrel-docs-files ALL
  DEPENDS ${NIMBREL_DOCS}/nimbrel.1.gz ${NIMBREL_DOCS}/nimbrel.bash ${NIMBREL_DOCS}/_nimbrel
          ${NIMBREL_DOCS}/nimbrel.fish ${NIMBREL_DOCS}/changelog.Debian.gz)

install(TARGETS nimbrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${NIMBREL_DOCS}/nimbrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${NIMBREL_DOCS}/nimbrel.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME nimbrel)
install(FILES ${NIMBREL_DOCS}/_nimbrel DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${NIMBREL_DOCS}/nimbrel.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${NIMBREL_DOCS}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nimbrel)

# The unit names the installed program by the prefix given at install time, so that
# `cmake --install build --prefix DIR` writes a unit that runs DIR/bin/nimbrel. systemd looks
# for user units in lib/systemd/user only under /usr and /usr/local; any other prefix (the
# user's ~/.local above all) gets share/systemd/user, which `systemctl --user` reads as
# $XDG_DATA_HOME/systemd/user.
install(FILES ${CMAKE_SOURCE_DIR}/data/nimbrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The settings window's entry, only where there is a window to open.
if(TARGET nimbrel_settings_window)
  install(FILES ${CMAKE_SOURCE_DIR}/data/nimbrel-settings.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/data/nimbrel-autostart.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/nimbrel/autostart
        RENAME nimbrel.desktop)
install(CODE "
  if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr(/local)?/?\$\")
    set(unit_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user\")
  else()
    set(unit_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/systemd/user\")
  endif()
  set(BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${unit_dir}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/data/nimbrel.service.in\" \"\${unit_dir}/nimbrel.service\" @ONLY)
  message(STATUS \"Installing: \${unit_dir}/nimbrel.service\")
")

# The Debian package. Its dependencies are what dpkg-shlibdeps finds the binary linked with;
# Mesa's drivers draw where no other OpenGL is installed, ffmpeg makes the videos.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nimbrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Nimbrel developers <nimbrel@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "weather live wallpaper engine")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A 3D landscape under a time-of-day sky that shows the weather at the\n user's place: the sun, moon and stars stand where they stand in the real\n sky, and rain, snow, fog and storms fade in and out as the weather\n changes. The nimbrel command runs it in a window, renders stills, contact\n sheets and time-lapse videos headless, and reads and writes its\n preferences.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is opened at run time, so dpkg-shlibdeps cannot see it (7.85 has CURLOPT_PROTOCOLS_STR).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
# The debug display's font; without it, Dear ImGui's built-in one (Latin only).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
include(CPack)
