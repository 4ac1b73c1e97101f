# The OpenGL renderer: GL passes fed one plain FrameInputs per frame. Shaders under
# assets/shaders/ are built into it, with a table that finds them by file name, and so is the
# bright stars' table of assets/stars/.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(PNG REQUIRED)
nimbrel_library(nimbrel_render src/render DEPS nimbrel_engine OpenGL::OpenGL OpenGL::EGL PNG::PNG)

# The bright stars' table, read when a renderer is made.
nimbrel_embed(nimbrel_render assets/stars/bright_stars.txt nimbrel_bright_stars)

file(GLOB NIMBREL_SHADER_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/shaders/*)
set(table "// Generated from assets/shaders/; do not edit.\n#include <string_view>\n#include <utility>\n")
set(entries "")
foreach(path ${NIMBREL_SHADER_FILES})
  get_filename_component(file ${path} NAME)
  string(MAKE_C_IDENTIFIER "nimbrel_shader_${file}" symbol)
  nimbrel_embed(nimbrel_render assets/shaders/${file} ${symbol})
  string(APPEND table "extern const std::string_view ${symbol};\n")
  string(APPEND entries "    {\"${file}\", &${symbol}},\n")
endforeach()
string(APPEND table "namespace nimbrel::render {\n"
  "extern const std::pair<std::string_view, const std::string_view*> SHADER_FILES[];\n"
  "extern const int SHADER_FILE_COUNT;\n"
  "const std::pair<std::string_view, const std::string_view*> SHADER_FILES[] = {\n${entries}    {\"\", nullptr}};\n"
  "const int SHADER_FILE_COUNT = static_cast<int>(sizeof(SHADER_FILES) / sizeof(SHADER_FILES[0])) - 1;\n"
  "} // namespace nimbrel::render\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/embed/nimbrel_shader_table.cpp CONTENT "${table}")
target_sources(nimbrel_render PRIVATE ${CMAKE_BINARY_DIR}/embed/nimbrel_shader_table.cpp)
