# Read by ctest (a test directory's TEST_INCLUDE_FILES): registers one test
# per GoogleTest suite of a test program (a long suite in parts), run as the
# program with a filter for that suite. A process per test would start the sanitized engine again
# for every test (most of a small test's time) and play or build again what
# a suite's tests share; the tests of a suite run in one process, as they
# do when the program is run by hand.
# Set by the including file: velmo_suites_exe, velmo_suites_list (where the
# program's test list is kept), velmo_suites_dir (working directory),
# velmo_suites_timeout (per test), velmo_suites_environment and
# velmo_suites_alone (suites whose tests each run in a process of their own).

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
    set(velmo_suite_tests_${suite} "")
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    list(APPEND velmo_suite_tests_${suite} "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()

# A long suite runs in parts of up to eight tests, so that on a machine
# with many cores it does not run alone long after the rest.
set(velmo_suites_part 8)
foreach(suite IN LISTS suites)
  set(tests ${velmo_suite_tests_${suite}})
  list(LENGTH tests count)
  if(count EQUAL 0)
    continue()
  endif()
  math(EXPR parts "(${count} + ${velmo_suites_part} - 1) / ${velmo_suites_part}")
  # A suite whose tests each need a fresh process runs test by test.
  list(FIND velmo_suites_alone "${suite}" alone)
  if(NOT alone EQUAL -1)
    set(parts ${count})
  endif()
  math(EXPR last "${parts} - 1")
  foreach(part RANGE ${last})
    if(parts EQUAL 1)
      set(name "${suite}")
      set(filter "${suite}.*")
      set(size ${count})
    else()
      math(EXPR first "${part} * ${count} / ${parts}")
      math(EXPR end "(${part} + 1) * ${count} / ${parts}")
      math(EXPR size "${end} - ${first}")
      list(SUBLIST tests ${first} ${size} chosen)
      list(JOIN chosen ":" filter)
      math(EXPR number "${part} + 1")
      set(name "${suite}#${number}")
      if(size EQUAL 1)
        set(name "${filter}")
      endif()
    endif()
    # Each test keeps the time it had alone, up to an hour for the part.
    math(EXPR timeout "${velmo_suites_timeout} * ${size}")
    if(timeout GREATER 3600)
      set(timeout 3600)
    endif()
    # With no timings yet (a fresh clone), ctest starts the longest first
    # parts first, then the second parts: a part asking for a play that
    # another part of its suite is making then mostly finds it made. A
    # program given more time per test (the game's, whose tests play) starts
    # its parts before the others of their rank, so that a play of a few
    # minutes is not the last test left running.
    math(EXPR cost "(100 - ${part}) * 100 + ${velmo_suites_timeout} / 30 + ${size}")
    # Two programs of one folder may share a suite name: the second is
    # named after its program, since properties are set by name.
    list(FIND velmo_suites_taken "${name}" taken)
    if(NOT taken EQUAL -1)
      get_filename_component(program "${velmo_suites_exe}" NAME)
      set(name "${program}:${name}")
    endif()
    list(APPEND velmo_suites_taken "${name}")
    add_test("${name}" "${velmo_suites_exe}" "--gtest_filter=${filter}")
    set_tests_properties("${name}" PROPERTIES
      WORKING_DIRECTORY "${velmo_suites_dir}"
      TIMEOUT ${timeout}
      COST ${cost}
      ENVIRONMENT "${velmo_suites_environment}")
  endforeach()
endforeach()
