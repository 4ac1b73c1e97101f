# Helpers that keep each source folder a library target without listing its files:
# a file dropped into a folder is built on the next configure.

set(NIMBREL_LIBRARIES "" CACHE INTERNAL "")

function(nimbrel_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY NIMBREL_LIBRARY_DIRS "${name}=${dir}")
endfunction()

# Turns a file into a C++ byte array, so that an installed binary needs no asset folder.
function(nimbrel_embed target file symbol)
  set(out ${CMAKE_BINARY_DIR}/embed/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/${file} -DOUT=${out} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/Embed.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/${file} ${CMAKE_SOURCE_DIR}/cmake/Embed.cmake
    VERBATIM)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_sources(${target} INTERFACE ${out})
  else()
    target_sources(${target} PRIVATE ${out})
  endif()
endfunction()

# One test program per source folder (tests/ mirrors src/), plus tests/app for the command.
function(nimbrel_tests)
  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  add_library(nimbrel_test_support STATIC ${support} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_include_directories(nimbrel_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(nimbrel_test_support PUBLIC nimbrel_wallpaper nimbrel_weather GTest::gtest GTest::gmock)
  if(TARGET nimbrel_render)
    target_link_libraries(nimbrel_test_support PUBLIC nimbrel_render)
  endif()
  # Which front-end backends the build has, so that the tests of a left-out one are left out.
  get_property(definitions GLOBAL PROPERTY NIMBREL_TEST_DEFINITIONS)
  target_compile_definitions(nimbrel_test_support PUBLIC ${definitions})
  get_property(left_out GLOBAL PROPERTY NIMBREL_TESTS_LEFT_OUT)
  # The program the tests start as `nimbrel`: the one built, or a stand-in for it (a script that
  # runs it under a faked clock, scripts/test-at.sh) kept in the same folder.
  set(NIMBREL_TEST_BINARY "" CACHE STRING "What the tests run as nimbrel (default: the one built)")
  if(NIMBREL_TEST_BINARY)
    set(binary ${NIMBREL_TEST_BINARY})
  else()
    set(binary $<TARGET_FILE:nimbrel>)
  endif()
  get_property(pairs GLOBAL PROPERTY NIMBREL_LIBRARY_DIRS)
  list(APPEND pairs "nimbrel_app=src/app")
  foreach(pair ${pairs})
    string(REPLACE "=" ";" parts ${pair})
    list(GET parts 0 name)
    list(GET parts 1 dir)
    string(REGEX REPLACE "^src/" "tests/" tdir ${dir})
    file(GLOB_RECURSE tsources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${tdir}/*.cpp)
    if(left_out)
      list(REMOVE_ITEM tsources ${left_out})
    endif()
    if(tsources)
      string(REPLACE "nimbrel_" "test_" tname ${name})
      add_executable(${tname} ${tsources})
      target_link_libraries(${tname} PRIVATE nimbrel_test_support GTest::gtest_main)
      if(TARGET ${name})
        target_link_libraries(${tname} PRIVATE ${name}) # the library under test, beyond the support's
      endif()
      add_test(NAME ${tname} COMMAND ${tname})
      set_tests_properties(${tname} PROPERTIES
        ENVIRONMENT "NIMBREL_BINARY=${binary};NIMBREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};LC_ALL=C.UTF-8")
      add_dependencies(${tname} nimbrel)
    endif()
  endforeach()
endfunction()

# One benchmark program per file under bench/.
function(nimbrel_benchmarks)
  file(GLOB bsources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  file(GLOB bsupport CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/support/*.cpp)
  foreach(src ${bsources})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(bench_${stem} ${src} ${bsupport})
    target_include_directories(bench_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
    target_link_libraries(bench_${stem} PRIVATE nimbrel_wallpaper benchmark::benchmark)
    if(TARGET nimbrel_render)
      target_link_libraries(bench_${stem} PRIVATE nimbrel_render)
    endif()
    if(stem STREQUAL "startup" AND TARGET nimbrel)
      # It runs the command as a user does.
      target_compile_definitions(bench_${stem} PRIVATE NIMBREL_BINARY_PATH="$<TARGET_FILE:nimbrel>")
      add_dependencies(bench_${stem} nimbrel)
    endif()
  endforeach()
endfunction()
