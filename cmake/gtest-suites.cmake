# Read by ctest (a test directory's TEST_INCLUDE_FILES): registers one test
# per GoogleTest suite of a test program, run as the program with a filter
# for that suite. A process per test would start the sanitized engine again
# for every test (most of a small test's time) and play or build again what
# a suite's tests share; the tests of a suite run in one process, as they
# do when the program is run by hand.
# Set by the including file: velmo_suites_exe, velmo_suites_list (where the
# program's test list is kept), velmo_suites_dir (working directory),
# velmo_suites_timeout (per test), velmo_suites_environment.

if(NOT EXISTS "${velmo_suites_exe}")
  # Not built: a test that fails and says so, in place of the program's.
  add_test("${velmo_suites_exe}_NOT_BUILT" "${velmo_suites_exe}")
  return()
endif()

# The list is made again whenever the program is newer than it.
if(NOT EXISTS "${velmo_suites_list}" OR "${velmo_suites_exe}" IS_NEWER_THAN "${velmo_suites_list}")
  execute_process(COMMAND "${velmo_suites_exe}" --gtest_list_tests
                  WORKING_DIRECTORY "${velmo_suites_dir}"
                  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listed
                  TIMEOUT 120)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "could not list the tests of ${velmo_suites_exe} (${listed}):\n${listing}${listing_errors}")
  endif()
  file(WRITE "${velmo_suites_list}" "${listing}")
endif()

file(READ "${velmo_suites_list}" listing)
# Parameter values in the listing's comments may hold list separators.
string(REGEX REPLACE "[][;]" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(velmo_suite_count_${suite} 0)
  elseif(suite AND line MATCHES "^  [^ ]")
    math(EXPR velmo_suite_count_${suite} "${velmo_suite_count_${suite}} + 1")
  endif()
endforeach()

foreach(suite IN LISTS suites)
  set(count ${velmo_suite_count_${suite}})
  if(count EQUAL 0)
    continue()
  endif()
  # Each test keeps the time it had alone, up to an hour for the suite.
  math(EXPR timeout "${velmo_suites_timeout} * ${count}")
  if(timeout GREATER 3600)
    set(timeout 3600)
  endif()
  add_test("${suite}" "${velmo_suites_exe}" "--gtest_filter=${suite}.*")
  # On a fresh clone ctest has no timings yet: the suites with the most tests
  # start first, so that no long suite is left running alone at the end.
  set_tests_properties("${suite}" PROPERTIES
    WORKING_DIRECTORY "${velmo_suites_dir}"
    TIMEOUT ${timeout}
    COST ${count}
    ENVIRONMENT "${velmo_suites_environment}")
endforeach()
