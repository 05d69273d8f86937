# Run once a test executable is built (cmake -P): lists its tests and writes
# OUT, a CTest file with a test per GoogleTest suite that runs the whole suite
# in one process, named program:Suite (test_tags' suite Vocabulary:
# tags:Vocabulary), as two programs may have suites of one name; a test
# matching an ALONE pattern gets a process of its own instead, named
# Suite.Test. Tests matching an EXCLUDED pattern are left out. EXE is the executable; ARGS, a file that
# sets EXCLUDED, ALONE and PROPERTIES (set_tests_properties' pairs).
cmake_minimum_required(VERSION 3.25)
include(${ARGS})

# The tests FILTER selects, as Suite.Test, in the executable's order.
function(list_tests FILTER OUT)
  execute_process(COMMAND ${EXE} --gtest_list_tests --gtest_filter=${FILTER}
                  WORKING_DIRECTORY ${WORKING_DIRECTORY} TIMEOUT 60
                  OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${_result}):\n${_listing}${_errors}")
  endif()
  # A typed or parameterised test is followed by its parameter's text.
  string(REGEX REPLACE " *#[^\n]*" "" _listing "${_listing}")
  string(REPLACE ";" "" _listing "${_listing}")
  string(REPLACE "\n" ";" _lines "${_listing}")
  set(_tests "")
  set(_suite "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^  +([^ ]+)$")
      list(APPEND _tests "${_suite}.${CMAKE_MATCH_1}")
    elseif(_line MATCHES "^([^ ]+)\\.$")
      set(_suite ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${OUT} ${_tests} PARENT_SCOPE)
endfunction()

set(_script "")
macro(add_entry NAME FILTER)
  string(APPEND _script "add_test([==[${NAME}]==] [==[${EXE}]==] [==[--gtest_filter=${FILTER}]==])\n"
         "set_tests_properties([==[${NAME}]==] PROPERTIES ${PROPERTIES})\n")
endmacro()

set(_excluded "")
if(EXCLUDED)
  set(_excluded "-${EXCLUDED}")
endif()

set(_grouped_out "${EXCLUDED}")
if(ALONE)
  list_tests("${ALONE}${_excluded}" _alone)
  foreach(_test IN LISTS _alone)
    add_entry(${_test} ${_test})
  endforeach()
  if(_grouped_out)
    string(APPEND _grouped_out ":")
  endif()
  string(APPEND _grouped_out "${ALONE}")
endif()

list_tests("*-${_grouped_out}" _grouped)
set(_suites "")
foreach(_test IN LISTS _grouped)
  string(REGEX REPLACE "\\.[^.]*$" "" _suite "${_test}")
  list(APPEND _suites ${_suite})
endforeach()
list(REMOVE_DUPLICATES _suites)
get_filename_component(_program ${EXE} NAME)
string(REGEX REPLACE "^test_" "" _program ${_program})
foreach(_suite IN LISTS _suites)
  if(_grouped_out)
    add_entry(${_program}:${_suite} "${_suite}.*-${_grouped_out}")
  else()
    add_entry(${_program}:${_suite} "${_suite}.*")
  endif()
endforeach()

file(WRITE ${OUT} "${_script}")
