# Helpers shared by every area's CMakeLists.txt.
#
# velmo_library(<name> DIRS <dir>... [DEPS <target>...] [SYSTEM <lib>...])
#   A static library from every .cpp (and .c) directly inside the given
#   folders (relative to the repository root). DEPS are other velmo libraries,
#   SYSTEM are system libraries or imported targets; both are public.
#
# velmo_test(<name> DIRS <dir>... [DEPS <target>...])
#   A GoogleTest executable from the sources in the folders, registered with
#   ctest test by test.
#
# velmo_bench(<name> SOURCES <file>... [DEPS <target>...])
#   A Google Benchmark executable.

function(_velmo_collect out)
  set(srcs "")
  foreach(d ${ARGN})
    file(GLOB s CONFIGURE_DEPENDS ${VELMO_ROOT}/${d}/*.cpp ${VELMO_ROOT}/${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

function(velmo_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS;SYSTEM" ${ARGN})
  _velmo_collect(srcs ${A_DIRS})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${VELMO_ROOT})
  target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_SYSTEM})
endfunction()

function(velmo_test name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  _velmo_collect(srcs ${A_DIRS})
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${VELMO_ROOT})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES TIMEOUT 900)
endfunction()

function(velmo_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${VELMO_ROOT})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY VELMO_BENCHES ${name})
endfunction()

# The fonts scripts/setup installs (fonts-dosis), copied under the names the
# library registers.
set(VELMO_REACHKIT_BLACK_FONT /usr/share/fonts/opentype/dosis/Dosis-ExtraBold.otf CACHE FILEPATH "The library's black font")
set(VELMO_REACHKIT_LIGHT_FONT /usr/share/fonts/opentype/dosis/Dosis-Light.otf CACHE FILEPATH "The library's light font")

# velmo_brixreachkit_bundle(<target> <bundle folder>)
#   A target that writes <bundle folder>/BrixReachKit.bundle, the maker's
#   library bundle, for a player bundle that carries the plug-ins.
function(velmo_brixreachkit_bundle target folder)
  set(_stamp ${folder}/BrixReachKit.bundle/.written)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND reachkit-bundle ${folder} ${VELMO_REACHKIT_BLACK_FONT} ${VELMO_REACHKIT_LIGHT_FONT}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS reachkit-bundle
    COMMENT "Writing ${folder}/BrixReachKit.bundle")
  add_custom_target(${target} ALL DEPENDS ${_stamp})
endfunction()
