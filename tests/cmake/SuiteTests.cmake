# Run by ctest before the tests (through the test folder's TEST_INCLUDE_FILES): lists the test
# program's GoogleTest suites and adds one ctest test per suite, which runs that suite's tests in
# one process. A process per test costs a sanitizer start-up and a QApplication each time; a suite
# shares one. The list is made again whenever the program is newer than it.
#
# Set by the including file: QV_BINARY (the test program), QV_PREFIX (the test names' prefix),
# QV_SUITES_FILE (where the list is kept), QV_ENVIRONMENT (the environment of every test),
# QV_LAYOUT_ENVIRONMENT (the environment of the layout checks' second run), QV_LAYOUT_PATTERN
# (a regular expression over test names: the layout checks, run once more in that environment),
# QV_SMALL_ENVIRONMENT and QV_SMALL_SUITES (a regular expression over suite names: the suites that
# run in that environment, a small screen, in place of QV_ENVIRONMENT).

if(NOT EXISTS "${QV_SUITES_FILE}" OR "${QV_BINARY}" IS_NEWER_THAN "${QV_SUITES_FILE}")
  set(ENV{QT_QPA_PLATFORM} offscreen)
  execute_process(COMMAND "${QV_BINARY}" --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors
                  TIMEOUT 120)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${QV_BINARY} failed (${result}):\n${listing}\n${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  set(suite "")
  set(layout_tests "")
  macro(close_suite)
    if(suite)
      string(APPEND script "add_test([==[${QV_PREFIX}${suite}]==] [==[${QV_BINARY}]==] [==[--gtest_filter=${suite}.*]==])\n")
      set(environment "${QV_ENVIRONMENT}")
      if(QV_SMALL_SUITES AND suite MATCHES "${QV_SMALL_SUITES}")
        set(environment "${QV_SMALL_ENVIRONMENT}")
      endif()
      string(APPEND script "set_tests_properties([==[${QV_PREFIX}${suite}]==] PROPERTIES ENVIRONMENT [==[${environment}]==])\n")
      if(layout_tests)
        string(REPLACE ";" ":" filter "${layout_tests}")
        string(APPEND script "add_test([==[${QV_PREFIX}1280x800.${suite}]==] [==[${QV_BINARY}]==] [==[--gtest_filter=${filter}]==])\n")
        string(APPEND script "set_tests_properties([==[${QV_PREFIX}1280x800.${suite}]==] PROPERTIES ENVIRONMENT [==[${QV_LAYOUT_ENVIRONMENT}]==])\n")
      endif()
    endif()
    set(layout_tests "")
  endmacro()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
      set(next "${CMAKE_MATCH_1}")  # close_suite matches names too
      close_suite()
      set(suite "${next}")
    elseif(line MATCHES "^  ([^ ]+)$")
      set(test "${CMAKE_MATCH_1}")
      if(test MATCHES "${QV_LAYOUT_PATTERN}")
        list(APPEND layout_tests "${suite}.${test}")
      endif()
    endif()
  endforeach()
  close_suite()
  file(WRITE "${QV_SUITES_FILE}" "${script}")
endif()
include("${QV_SUITES_FILE}")
