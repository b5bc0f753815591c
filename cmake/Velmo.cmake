# Helpers shared by every area's CMakeLists.txt.
#
# velmo_library(<name> DIRS <dir>... [DEPS <target>...] [SYSTEM <lib>...])
#   A static library from every .cpp (and .c) directly inside the given
#   folders (relative to the repository root). DEPS are other velmo libraries,
#   SYSTEM are system libraries or imported targets; both are public.
#   NO_BATCHES keeps the library out of source batches (VELMO_SOURCE_BATCHES,
#   below).
#
# velmo_test(<name> DIRS <dir>... [DEPS <target>...] [TIMEOUT <seconds>]
#            [ALONE_SUITES <suite>...])
#   A GoogleTest executable from the sources in the folders, registered with
#   ctest suite by suite (VELMO_TESTS_BY_SUITE, cmake/gtest-suites.cmake) or,
#   with it off, test by test; each test is given TIMEOUT seconds (900).
#   The tests of ALONE_SUITES each run in a process of their own.
#
# velmo_bench(<name> SOURCES <file>... [DEPS <target>...])
#   A Google Benchmark executable.

# The kind of library the engine's libraries are (VELMO_SHARED_LIBS).
if(VELMO_SHARED_LIBS)
  set(VELMO_LIBRARY_TYPE SHARED)
else()
  set(VELMO_LIBRARY_TYPE STATIC)
endif()

# velmo_light_code(<target>)
#   In the debug (test) configuration, compiles the target unoptimised: code
#   that does little of the work when it runs (the tests' own files, the game's
#   behaviours) but is a large share of the build compiles in half the time
#   under the sanitizers; the engine it calls keeps its optimisation.
function(velmo_light_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()

function(_velmo_collect out)
  set(srcs "")
  foreach(d ${ARGN})
    file(GLOB s CONFIGURE_DEPENDS ${VELMO_ROOT}/${d}/*.cpp ${VELMO_ROOT}/${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

function(velmo_library name)
  cmake_parse_arguments(A "NO_BATCHES" "" "DIRS;DEPS;SYSTEM" ${ARGN})
  _velmo_collect(srcs ${A_DIRS})
  # Test helpers link GoogleTest's static library, which a test program
  # links too: they stay static, so the program holds one copy of it.
  set(type ${VELMO_LIBRARY_TYPE})
  set(test_helpers FALSE)
  if("${A_DIRS}" MATCHES "(^|;)tests(/|;|$)")
    set(type STATIC)
    set(test_helpers TRUE)
  endif()
  add_library(${name} ${type} ${srcs})
  if(test_helpers)
    velmo_light_code(${name})
  endif()
  target_include_directories(${name} PUBLIC ${VELMO_ROOT})
  target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_SYSTEM})
  if(VELMO_SOURCE_BATCHES AND NOT A_NO_BATCHES)
    set(batch TRUE)
    foreach(d ${A_DIRS})
      if(NOT d MATCHES "${VELMO_BATCHED_DIRS}")
        set(batch FALSE)
      endif()
    endforeach()
    # At the end of the calling folder, once its per-file settings are made
    # (a deferred call reads its arguments when it runs, hence the EVAL).
    if(batch)
      cmake_language(EVAL CODE "cmake_language(DEFER CALL _velmo_source_batches [[${name}]] ${VELMO_ENGINE_BATCH_SIZE})")
    endif()
  endif()
endfunction()

# Source batches (VELMO_SOURCE_BATCHES): a library's C++ sources are compiled
# VELMO_BATCH_SIZE at a time, each batch a generated file that includes
# them by their path from the repository root. CMake's own batching names
# the sources by absolute path, so no other checkout would share their
# compiler-cache entries; these read the same in every checkout. Sources with
# options or definitions of their own are compiled alone.
set(VELMO_BATCH_SIZE 8 CACHE STRING "Sources per batch (VELMO_SOURCE_BATCHES)")
# The engine's libraries compile at -O1 under the sanitizers, so a larger
# batch saves less than a test program's does; and a batch that fails here
# fails the build (two files' file-local names must not clash within it).
set(VELMO_ENGINE_BATCH_SIZE 16 CACHE STRING "Sources per batch of an engine library (VELMO_SOURCE_BATCHES)")
# A test file compiles at -O0, most of it the engine headers' inline code and
# GoogleTest's expansions, emitted again in every batch that uses them: twice
# as many files a batch emit them half as often. Thirty-two were tried: the
# game tests' 86 files compiled cold in 70-80 processor-s instead of 78-79,
# and four other programs' files clashed; not worth an edit recompiling
# twice the files.
set(VELMO_TEST_BATCH_SIZE 16 CACHE STRING "Sources per batch of a test program (VELMO_TEST_BATCHES)")
# The engine's own folders; the game, the UI library, the data tool and the
# tests batch through velmo_checked_batches (below), which survives a clash.
set(VELMO_BATCHED_DIRS "^(Runtime|Platform|Modules|Managed/VelmoEngine)(/|$)")

function(_velmo_write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()

function(_velmo_source_batches name)
  set(size ${VELMO_BATCH_SIZE})
  if(ARGC GREATER 1)
    set(size ${ARGV1})
  endif()
  get_target_property(srcs ${name} SOURCES)
  set(alone "")
  set(batched "")
  foreach(s ${srcs})
    get_source_file_property(opts ${s} COMPILE_OPTIONS)
    get_source_file_property(defs ${s} COMPILE_DEFINITIONS)
    if(s MATCHES "\\.cpp$" AND NOT opts AND NOT defs)
      list(APPEND batched ${s})
    else()
      list(APPEND alone ${s})
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name}-batches)
  set(batches "")
  set(text "")
  set(in_batch 0)
  set(index 0)
  foreach(s ${batched})
    # Some folders list their sources relative to themselves.
    get_filename_component(s ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${VELMO_ROOT} ${s})
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL size)
      _velmo_write_if_changed(${dir}/batch${index}.cpp "${text}")
      list(APPEND batches ${dir}/batch${index}.cpp)
      math(EXPR index "${index} + 1")
      set(text "")
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    _velmo_write_if_changed(${dir}/batch${index}.cpp "${text}")
    list(APPEND batches ${dir}/batch${index}.cpp)
  endif()
  set_property(TARGET ${name} PROPERTY SOURCES ${alone} ${batches})
endfunction()

# Test programs are not fuzzed: their own files need no coverage counters
# (the fuzz targets compile the test files they use themselves). The
# compiler cache reuses a compile that reads the precompiled header only when
# told that the header's macros and time stamps do not matter.
function(_velmo_test_options target)
  if(VELMO_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link -Wno-unused-command-line-argument)
  endif()
  velmo_light_code(${target})
  if(VELMO_TEST_PCH AND CMAKE_CXX_COMPILER_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endfunction()

# SDL's compile flags bring -D_REENTRANT to the test programs that link the
# shell. gcc refuses a precompiled header built without a macro that the
# file defines (clang takes such command-line macros), so under gcc the
# header and every test file define it alike; glibc ignores it beside
# _GNU_SOURCE.
function(_velmo_test_prefix_macros target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_definitions(${target} PRIVATE _REENTRANT)
  endif()
endfunction()

# Test programs share one precompiled header (tests/Support/TestPrefix.h),
# built by a target of its own with the flags every test file gets.
function(_velmo_test_prefix)
  if(TARGET velmo_test_prefix)
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/velmo_test_prefix.cpp)
  _velmo_write_if_changed(${src} "// The test programs' precompiled header is built with this file.\n")
  # Compiled as the test executables' own files are (position-independent
  # executable code, not library code), or the header would not fit them.
  add_library(velmo_test_prefix OBJECT ${src})
  set_target_properties(velmo_test_prefix PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(velmo_test_prefix PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  _velmo_test_options(velmo_test_prefix)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(velmo_test_prefix PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  _velmo_test_prefix_macros(velmo_test_prefix)
  target_include_directories(velmo_test_prefix PRIVATE ${VELMO_ROOT})
  target_link_libraries(velmo_test_prefix PRIVATE GTest::gtest)
  target_precompile_headers(velmo_test_prefix PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${VELMO_ROOT}/tests/Support/TestPrefix.h>)
endfunction()

# velmo_checked_batches(<target>)
#   Compiles the target's sources in source batches, as the engine's are, and
#   a batch that fails again in halves down to single files
#   (cmake/batch-compile), so that its errors are a single file's and a clash
#   of two files' file-local names costs the batch some speed but not the
#   build. Call it after the target's compiler launcher is set: the batch
#   launcher wraps it.
# Test batches (VELMO_TEST_BATCHES): a test program's own sources compile so;
# a test file's compile is mostly the parse and instantiation of the engine
# headers it shares with the others. The game, the UI library and the data
# tool (VELMO_SOURCE_BATCHES) call it in their folders.
function(velmo_checked_batches target)
  set(size ${VELMO_BATCH_SIZE})
  if(ARGC GREATER 1)
    set(size ${ARGV1})
  endif()
  # The first error ends a batch's attempt (the build's compilers: clang, gcc).
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(stop -ferror-limit=1)
  else()
    set(stop -fmax-errors=1)
  endif()
  if(NOT CMAKE_LINKER)
    message(FATAL_ERROR "Checked source batches join a batch's parts with the linker, and none was found")
  endif()
  set(launcher ${VELMO_ROOT}/cmake/batch-compile ${VELMO_ROOT} ${CMAKE_LINKER} ${stop} --)
  get_target_property(inner ${target} CXX_COMPILER_LAUNCHER)
  if(inner)
    list(APPEND launcher ${inner})
  endif()
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _velmo_source_batches [[${target}]] ${size})")
endfunction()

function(velmo_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "DIRS;DEPS;ALONE_SUITES" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 900)
  endif()
  _velmo_collect(srcs ${A_DIRS})
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${VELMO_ROOT})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  _velmo_test_options(${name})
  if(VELMO_TEST_PCH)
    _velmo_test_prefix()
    _velmo_test_prefix_macros(${name})
    target_precompile_headers(${name} REUSE_FROM velmo_test_prefix)
  endif()
  if(VELMO_TEST_BATCHES)
    velmo_checked_batches(${name} ${VELMO_TEST_BATCH_SIZE})
  endif()
  # One driver shader cache for every test of the build: the software
  # rasteriser spends about ten processor seconds compiling a sanitized
  # player's shaders, and a player run in a home of its own would start with
  # an empty cache every time. Compiled shaders draw the same pixels.
  set(environment "MESA_SHADER_CACHE_DIR=${CMAKE_BINARY_DIR}/driver-shader-cache")
  # The player's folders (persistent data, preferences, caches) and the home
  # they fall back to lie in the build's own test home: code that starts the
  # application in a test process (the maker's analytics files among it) and
  # tests that unset a folder variable never write into the user's folders.
  set(home ${CMAKE_BINARY_DIR}/test-home)
  file(MAKE_DIRECTORY ${home})
  list(APPEND environment "HOME=${home}" "XDG_DATA_HOME=${home}/data" "XDG_CONFIG_HOME=${home}/config" "XDG_CACHE_HOME=${home}/cache")
  if(VELMO_TESTS_BY_SUITE)
    # Listed when ctest runs, as GoogleTest's own discovery does (PRE_TEST).
    set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    file(GENERATE OUTPUT ${include} CONTENT
"set(velmo_suites_exe [==[$<TARGET_FILE:${name}>]==])
set(velmo_suites_list [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.txt]==])
set(velmo_suites_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(velmo_suites_timeout ${A_TIMEOUT})
set(velmo_suites_environment [==[${environment}]==])
set(velmo_suites_alone [==[${A_ALONE_SUITES}]==])
include([==[${VELMO_ROOT}/cmake/gtest-suites.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${environment}")
  endif()
endfunction()

# Each benchmark program starts its memory as the player does
# (bench/Support/BenchStart.h).
function(velmo_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${VELMO_ROOT}/bench/Support/BenchStart.cpp)
  target_include_directories(${name} PRIVATE ${VELMO_ROOT})
  target_link_libraries(${name} PRIVATE ${A_DEPS} velmo_core benchmark::benchmark)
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
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:reachkit-bundle> ${folder} ${VELMO_REACHKIT_BLACK_FONT} ${VELMO_REACHKIT_LIGHT_FONT}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS reachkit-bundle
    COMMENT "Writing ${folder}/BrixReachKit.bundle")
  add_custom_target(${target} ALL DEPENDS ${_stamp})
endfunction()
