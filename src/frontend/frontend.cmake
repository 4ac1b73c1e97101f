# The front ends: the window of `nimbrel run` (GLFW, with the Dear ImGui debug display), the
# stills and the contact sheet of `nimbrel render`. They drive the wallpaper and the renderer.
find_package(glfw3 REQUIRED)
nimbrel_library(nimbrel_frontend src/frontend DEPS nimbrel_render nimbrel_wallpaper glfw)
# Dear ImGui draws the debug menu; Debian ships it, with its GLFW and OpenGL 3 backends, as
# one static library.
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
find_library(IMGUI_LIBRARY imgui REQUIRED)
find_library(STB_LIBRARY stb REQUIRED) # the font rasteriser and rectangle packer ImGui uses
target_include_directories(nimbrel_frontend SYSTEM PRIVATE ${IMGUI_INCLUDE_DIR} ${IMGUI_INCLUDE_DIR}/backends)
target_link_libraries(nimbrel_frontend PRIVATE ${IMGUI_LIBRARY} ${STB_LIBRARY})
# The desktop's background on X11: Xlib windows (XRandR for the monitors, DPMS from Xext for
# blanking) drawn through EGL.
pkg_check_modules(X11DESKTOP REQUIRED IMPORTED_TARGET x11 xrandr xext)
target_link_libraries(nimbrel_frontend PRIVATE PkgConfig::X11DESKTOP)
