# The settings window of `nimbrel settings`. What each control writes and refuses (the folder's
# own files) is plain C++ and always built, with its tests; the window itself (window/) needs
# GTK 4 and libadwaita, and a build without them still builds, with a command that says so.
file(GLOB settings_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/settings/*.cpp)
add_library(nimbrel_settings STATIC ${settings_sources})
target_include_directories(nimbrel_settings PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(nimbrel_settings PUBLIC nimbrel_weather nimbrel_host tomlplusplus::tomlplusplus)
set_property(GLOBAL APPEND PROPERTY NIMBREL_LIBRARY_DIRS "nimbrel_settings=src/settings")

option(NIMBREL_SETTINGS_WINDOW "Build the settings window when GTK 4 and libadwaita are found" ON)
if(NIMBREL_SETTINGS_WINDOW)
  pkg_check_modules(ADWAITA IMPORTED_TARGET gtk4 libadwaita-1)
endif()
if(ADWAITA_FOUND)
  file(GLOB window_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/settings/window/*.cpp)
  add_library(nimbrel_settings_window STATIC ${window_sources})
  target_link_libraries(nimbrel_settings_window PUBLIC nimbrel_settings PkgConfig::ADWAITA)
endif()
# The place search's implementation comes with its own piece of work; until it is in the tree
# the window takes coordinates only.
if(EXISTS ${CMAKE_SOURCE_DIR}/src/weather/Geocoding.cpp)
  set(NIMBREL_HAVE_PLACE_SEARCH 1)
endif()
