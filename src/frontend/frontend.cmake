# The front ends: the window of `nimbrel run` (GLFW, with the Dear ImGui debug display), the
# stills and the contact sheet of `nimbrel render`. They drive the wallpaper and the renderer.
find_package(glfw3 REQUIRED)
nimbrel_library(nimbrel_frontend src/frontend DEPS nimbrel_render nimbrel_wallpaper nimbrel_weather glfw)
# Dear ImGui draws the debug menu; Debian ships it, with its GLFW and OpenGL 3 backends, as
# one static library.
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
find_library(IMGUI_LIBRARY imgui REQUIRED)
find_library(STB_LIBRARY stb REQUIRED) # the font rasteriser and rectangle packer ImGui uses
target_include_directories(nimbrel_frontend SYSTEM PRIVATE ${IMGUI_INCLUDE_DIR} ${IMGUI_INCLUDE_DIR}/backends)
# ImGui's GLFW backend calls GLFW: named after the archive, so that a static link finds it.
target_link_libraries(nimbrel_frontend PRIVATE ${IMGUI_LIBRARY} ${STB_LIBRARY} $<TARGET_LINKER_FILE:glfw>)
# The desktop's background on X11: Xlib windows (XRandR for the monitors, DPMS from Xext and
# the server's screen saver from Xss for blanking) drawn through EGL.
pkg_check_modules(X11DESKTOP REQUIRED IMPORTED_TARGET x11 xrandr xext xscrnsaver)
target_link_libraries(nimbrel_frontend PRIVATE PkgConfig::X11DESKTOP)
# The background on Wayland compositors with the wlroots layer shell: wayland-client and
# wayland-egl, with the protocol's client code generated from the copy in third_party/.
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client wayland-egl)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
set(layer_xml ${CMAKE_SOURCE_DIR}/third_party/wlr-protocols/wlr-layer-shell-unstable-v1.xml)
set(layer_out ${CMAKE_BINARY_DIR}/wayland)
file(MAKE_DIRECTORY ${layer_out})
add_custom_command(
  OUTPUT ${layer_out}/wlr-layer-shell-unstable-v1-client-protocol.h ${layer_out}/wlr-layer-shell-unstable-v1-protocol.c
  COMMAND ${WAYLAND_SCANNER} client-header ${layer_xml} ${layer_out}/wlr-layer-shell-unstable-v1-client-protocol.h
  COMMAND ${WAYLAND_SCANNER} private-code ${layer_xml} ${layer_out}/wlr-layer-shell-unstable-v1-protocol.c
  DEPENDS ${layer_xml}
  VERBATIM)
# The layer shell's popups refer to xdg-shell's interfaces, which Debian's wayland-protocols has.
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
set(xdg_xml ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml)
add_custom_command(
  OUTPUT ${layer_out}/xdg-shell-protocol.c
  COMMAND ${WAYLAND_SCANNER} private-code ${xdg_xml} ${layer_out}/xdg-shell-protocol.c
  DEPENDS ${xdg_xml}
  VERBATIM)
# Generated C: the project's warnings are for our own code.
set_source_files_properties(${layer_out}/wlr-layer-shell-unstable-v1-protocol.c ${layer_out}/xdg-shell-protocol.c
                            PROPERTIES COMPILE_OPTIONS "-w")
target_sources(nimbrel_frontend PRIVATE ${layer_out}/wlr-layer-shell-unstable-v1-protocol.c ${layer_out}/xdg-shell-protocol.c
                                        ${layer_out}/wlr-layer-shell-unstable-v1-client-protocol.h)
target_include_directories(nimbrel_frontend SYSTEM PRIVATE ${layer_out})
target_link_libraries(nimbrel_frontend PRIVATE PkgConfig::WAYLAND)
