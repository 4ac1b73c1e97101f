# One libFuzzer program per tests/fuzz/*.cpp, named fuzz_STEM; its seed corpus is
# tests/fuzz/corpus/STEM and its dictionary, when there is one, tests/fuzz/STEM.dict.
# scripts/fuzz.sh builds this tree and runs each program for a bounded time.
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp)
foreach(src ${fuzz_sources})
  get_filename_component(stem ${src} NAME_WE)
  add_executable(fuzz_${stem} ${src})
  target_include_directories(fuzz_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_${stem} PRIVATE nimbrel_wallpaper nimbrel_weather)
  target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
endforeach()
