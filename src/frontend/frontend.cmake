# The front ends, one library per surface, so that a build can leave a backend out:
#   loop/     the FrameLoop and its surfaces, the scene drawer, the control socket, stop signals
#   offline/  the stills, the contact sheet and the film of `nimbrel render`
#   window/   the window of `nimbrel run` (GLFW, with the Dear ImGui debug display)
#   desktop/  what the desktop backgrounds share: EGL on a native window, workspaces, coverage
#   x11/      the background on X11 (Xlib, XRandR, Xext)
#   wayland/  the background on Wayland compositors with the layer shell
#   run/      `nimbrel run`: the window or the desktop's background, from the backends built
# They drive the wallpaper and the renderer. Each backend can be left out; `nimbrel run` then says
# that this build has none where a session would need it.
option(NIMBREL_WINDOW "Build the window of nimbrel run (GLFW, Dear ImGui)" ON)
option(NIMBREL_X11 "Build the desktop's background on X11 (Xlib, XRandR, Xext)" ON)
option(NIMBREL_WAYLAND "Build the desktop's background on Wayland layer-shell compositors" ON)

nimbrel_library(nimbrel_loop src/frontend/loop DEPS nimbrel_render nimbrel_wallpaper nimbrel_weather)
nimbrel_library(nimbrel_desktop src/frontend/desktop DEPS nimbrel_loop)

# Dear ImGui: Debian ships it, with its GLFW and OpenGL 3 backends, as one static archive. The
# contact sheet's labels use its font atlas alone; the window's debug menu the whole of it.
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
find_library(IMGUI_LIBRARY imgui REQUIRED)
find_library(STB_LIBRARY stb REQUIRED) # the font rasteriser and rectangle packer ImGui uses
add_library(nimbrel_imgui INTERFACE)
target_include_directories(nimbrel_imgui SYSTEM INTERFACE ${IMGUI_INCLUDE_DIR} ${IMGUI_INCLUDE_DIR}/backends)
target_link_libraries(nimbrel_imgui INTERFACE ${IMGUI_LIBRARY} ${STB_LIBRARY})

nimbrel_library(nimbrel_offline src/frontend/offline DEPS nimbrel_loop)
target_link_libraries(nimbrel_offline PRIVATE nimbrel_imgui)

nimbrel_library(nimbrel_run src/frontend/run DEPS nimbrel_loop nimbrel_desktop)
# A backend built is linked into `nimbrel run`, which, like the tests, is told it is there.
function(nimbrel_backend library definition)
  target_link_libraries(nimbrel_run PUBLIC ${library})
  target_compile_definitions(nimbrel_run PRIVATE ${definition}=1)
  set_property(GLOBAL APPEND PROPERTY NIMBREL_TEST_DEFINITIONS ${definition}=1)
endfunction()
# A backend left out takes its tests (under tests/frontend/) with it.
function(nimbrel_backend_left_out)
  list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/tests/frontend/)
  set_property(GLOBAL APPEND PROPERTY NIMBREL_TESTS_LEFT_OUT ${ARGN})
endfunction()

# The window of a plain `nimbrel run`.
if(NIMBREL_WINDOW)
  find_package(glfw3 REQUIRED)
  nimbrel_library(nimbrel_window src/frontend/window DEPS nimbrel_render glfw)
  # ImGui's GLFW backend calls GLFW: named after the archive, so that a static link finds it.
  target_link_libraries(nimbrel_window PRIVATE nimbrel_imgui $<TARGET_LINKER_FILE:glfw>)
  nimbrel_backend(nimbrel_window NIMBREL_HAVE_WINDOW)
else()
  nimbrel_backend_left_out(DebugMenuTest.cpp RunSignalTest.cpp)
endif()

# The desktop's background and the screen saver on X11: Xlib windows (XRandR for the monitors,
# DPMS from Xext and the server's screen saver from Xss for blanking) drawn through EGL.
if(NIMBREL_X11)
  pkg_check_modules(X11DESKTOP REQUIRED IMPORTED_TARGET x11 xrandr xext xscrnsaver)
  nimbrel_library(nimbrel_x11 src/frontend/x11 DEPS nimbrel_desktop)
  target_link_libraries(nimbrel_x11 PRIVATE PkgConfig::X11DESKTOP)
  nimbrel_backend(nimbrel_x11 NIMBREL_HAVE_X11)
else()
  nimbrel_backend_left_out(DesktopX11Test.cpp X11ErrorsTest.cpp SaverX11Test.cpp)
endif()

# The background on Wayland compositors with the wlroots layer shell: wayland-client and
# wayland-egl, with the protocol's client code generated from the copy in third_party/.
if(NIMBREL_WAYLAND)
  pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client wayland-egl)
  find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
  nimbrel_library(nimbrel_wayland src/frontend/wayland DEPS nimbrel_desktop)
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
  target_sources(nimbrel_wayland PRIVATE ${layer_out}/wlr-layer-shell-unstable-v1-protocol.c ${layer_out}/xdg-shell-protocol.c
                                         ${layer_out}/wlr-layer-shell-unstable-v1-client-protocol.h)
  target_include_directories(nimbrel_wayland SYSTEM PRIVATE ${layer_out})
  target_link_libraries(nimbrel_wayland PRIVATE PkgConfig::WAYLAND)
  # The output's own pixels: wp_viewporter and wp_fractional_scale_v1 from Debian's wayland-protocols.
  foreach(protocol stable/viewporter/viewporter staging/fractional-scale/fractional-scale-v1)
    get_filename_component(stem ${protocol} NAME)
    set(xml ${WAYLAND_PROTOCOLS_DIR}/${protocol}.xml)
    add_custom_command(
      OUTPUT ${layer_out}/${stem}-client-protocol.h ${layer_out}/${stem}-protocol.c
      COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${layer_out}/${stem}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${layer_out}/${stem}-protocol.c
      DEPENDS ${xml}
      VERBATIM)
    set_source_files_properties(${layer_out}/${stem}-protocol.c PROPERTIES COMPILE_OPTIONS "-w")
    target_sources(nimbrel_wayland PRIVATE ${layer_out}/${stem}-protocol.c ${layer_out}/${stem}-client-protocol.h)
  endforeach()
  nimbrel_backend(nimbrel_wayland NIMBREL_HAVE_WAYLAND)
else()
  nimbrel_backend_left_out(DesktopWaylandTest.cpp OutputScaleTest.cpp)
endif()

# GNOME's monitors, for the size of its desktop picture: Mutter's display configuration over GDBus.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
target_link_libraries(nimbrel_run PRIVATE PkgConfig::GIO)

# What the command links, and what tests/frontend (one program for every front end) tests.
add_library(nimbrel_frontend INTERFACE)
target_link_libraries(nimbrel_frontend INTERFACE nimbrel_run nimbrel_offline)
set_property(GLOBAL APPEND PROPERTY NIMBREL_LIBRARY_DIRS "nimbrel_frontend=src/frontend")
