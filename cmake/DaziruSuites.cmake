# One CTest entry per GoogleTest suite, named <program>:<suite> and running the program with
# --gtest_filter=<suite>.*. A program start under the sanitizers costs about half a second of
# processor time before any test runs (relocations, sanitizer globals, the leak scan at exit), which
# over one entry per test was a third of the sanitizer test stage.
#
# After each link the program lists its tests into <program>_suites.cmake; the include file written
# here at configure time turns that list into entries whenever CTest reads the folder.
#
#   daziru_test_suites(<program> [ENV <VAR=value>...] [EXCLUDE <gtest filter>] [TIMEOUT <s>]
#                      [SUITE_TIMEOUTS <suite>=<s>...] [SUITE_ENV <suite>=<VAR=value>...]
#                      [SPLIT <suite>...])
#
# EXCLUDE is a gtest filter of tests never to run (listing and running both leave them out). A suite
# named in SUITE_TIMEOUTS also starts before the others: a fresh clone has no CTest timings yet,
# and a long suite started last would leave the other cores idle at the end. SUITE_ENV adds a
# variable to one suite's environment (one that must be set before the program starts).
# A suite named in SPLIT runs as one entry per test instead, named <program>:<suite>.<test>, with
# the suite's time-out and environment: for suites whose tests each take long enough that one
# process for all of them would need most of a time-out on a busy machine.

if(CMAKE_SCRIPT_MODE_FILE)
  # Post-build step: list the suites of TEST_EXECUTABLE into SUITES_FILE.
  set(args --gtest_list_tests)
  if(EXCLUDE)
    list(APPEND args "--gtest_filter=-${EXCLUDE}")
  endif()
  execute_process(COMMAND "${TEST_EXECUTABLE}" ${args}
    WORKING_DIRECTORY "${WORKING_DIR}"
    TIMEOUT ${DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}")
  endif()
  # A suite line is "<Suite>." (typed suites add "  # TypeParam = ..."), a test line starts with
  # two spaces; anything else (gtest_main's banner) is skipped. Parameterised suites keep their
  # prefix: "BothSizes/MainViewReview".
  # Test lines may show parameter values; brackets and semicolons would disturb the list split.
  string(REGEX REPLACE "[][;]" "_" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites)
  set(tests)
  set(suite)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
    elseif(suite AND line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)( +#.*)?$")
      list(APPEND tests "${suite}.${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(LENGTH suites count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} listed no test suite:\n${output}")
  endif()
  list(JOIN suites "\n  " text)
  list(JOIN tests "\n  " testText)
  file(WRITE "${SUITES_FILE}" "set(daziru_suites\n  ${text})\nset(daziru_tests\n  ${testText})\n")
  return()
endif()

function(daziru_test_suites program)
  cmake_parse_arguments(ARG "" "EXCLUDE;TIMEOUT" "ENV;SUITE_TIMEOUTS;SUITE_ENV;SPLIT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    # Room for the longest ordinary suite (16 s on two busy cores) about four times over on a
    # loaded machine, and then some.
    set(ARG_TIMEOUT 300)
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${program}")
  set(suites_file "${base}_suites.cmake")
  add_custom_command(TARGET ${program} POST_BUILD
    BYPRODUCTS "${suites_file}"
    COMMAND "${CMAKE_COMMAND}"
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${program}>"
      -D "WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
      -D "EXCLUDE=${ARG_EXCLUDE}"
      -D "DISCOVERY_TIMEOUT=60"
      -D "SUITES_FILE=${suites_file}"
      -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    VERBATIM)

  set(negative)
  if(ARG_EXCLUDE)
    set(negative "-${ARG_EXCLUDE}")
  endif()
  set(timeouts)
  foreach(pair IN LISTS ARG_SUITE_TIMEOUTS)
    if(NOT pair MATCHES "^([^=]+)=([0-9]+)$")
      message(FATAL_ERROR "SUITE_TIMEOUTS wants <suite>=<seconds>, not '${pair}'")
    endif()
    string(APPEND timeouts "  if(suite STREQUAL [==[${CMAKE_MATCH_1}]==])\n"
      "    set(timeout ${CMAKE_MATCH_2})\n    set(cost ${CMAKE_MATCH_2})\n  endif()\n")
  endforeach()
  foreach(pair IN LISTS ARG_SUITE_ENV)
    if(NOT pair MATCHES "^([^=]+)=([^=]+=.*)$")
      message(FATAL_ERROR "SUITE_ENV wants <suite>=<VAR=value>, not '${pair}'")
    endif()
    string(APPEND timeouts "  if(suite STREQUAL [==[${CMAKE_MATCH_1}]==])\n"
      "    list(APPEND env [==[${CMAKE_MATCH_2}]==])\n  endif()\n")
  endforeach()
  # Skipped only when every test of the suite was skipped: the summary then ends with the list of
  # skipped tests. A suite where one test skips and another fails must still fail, and CTest lets a
  # matching skip expression win over the exit status.
  set(all_skipped
    "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]+\n)+$")
  set(exe "$<TARGET_FILE:${program}>")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"if(NOT EXISTS [==[${suites_file}]==])
  add_test(${program}_NOT_BUILT ${program}_NOT_BUILT)
  return()
endif()
include([==[${suites_file}]==])
set(split [==[${ARG_SPLIT}]==])
foreach(suite IN LISTS daziru_suites)
  set(timeout ${ARG_TIMEOUT})
  set(cost 0)
  set(env [==[${ARG_ENV}]==])
${timeouts}  set(entries \"\${suite}\")
  set(filters \"\${suite}.*\")
  list(FIND split \"\${suite}\" splitAt)
  if(NOT splitAt EQUAL -1)
    set(entries)
    foreach(test IN LISTS daziru_tests)
      string(FIND \"\${test}\" \"\${suite}.\" at)
      if(at EQUAL 0)
        list(APPEND entries \"\${test}\")
      endif()
    endforeach()
    set(filters \${entries})
    # A list written before its tests were listed too: the suite whole, until the next link.
    if(NOT entries)
      set(entries \"\${suite}\")
      set(filters \"\${suite}.*\")
    endif()
  endif()
  foreach(entry filter IN ZIP_LISTS entries filters)
    add_test(${program}:\${entry} [==[${exe}]==] \"--gtest_filter=\${filter}${negative}\")
    set_tests_properties(${program}:\${entry} PROPERTIES
      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
      ENVIRONMENT \"\${env}\"
      LABELS ${program}
      TIMEOUT \${timeout}
      COST \${cost}
      SKIP_REGULAR_EXPRESSION [==[${all_skipped}]==])
    if(entry MATCHES \"(^|\\\\.)DISABLED_\")
      set_tests_properties(${program}:\${entry} PROPERTIES DISABLED TRUE)
    endif()
  endforeach()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
