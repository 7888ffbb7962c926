# One CTest entry per GoogleTest suite of a test program, rather than one per test: a suite's tests
# run in one process, so what a suite sets up once (its peers, its recordings, the application
# object) serves all of its tests, and the sanitizers' start-up is paid once a suite.
#
# pravelo_add_test_suites(<target> [PROPERTIES <name> <value> ...]) lists the program's suites
# after each link (the program's --gtest_list_tests) into a file that CTest reads.
# Run as a script (cmake -P) it is that listing step.

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
    RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors TIMEOUT 120)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "listing the tests of ${PROGRAM} failed (${result}):\n${listing}${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    # A suite's line starts at the margin and ends with a dot, a parameterised one with a comment.
    if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
      string(APPEND suites "[==[${CMAKE_MATCH_1}]==]\n")
    endif()
  endforeach()
  if(suites STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} lists no test suite")
  endif()
  file(WRITE "${OUTPUT}.part" "set(pravelo_suites\n${suites})\n")
  file(RENAME "${OUTPUT}.part" "${OUTPUT}")
  return()
endif()

set(PRAVELO_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# Suites whose leak check needs whole allocation stacks: AddressSanitizer's fast unwinder stops in
# Qt's libraries (built without frame pointers), so a known leak of Qt Multimedia's video window
# (tests/lsan.supp) shows without the module its suppression names. The slower unwinder costs
# those suites a few times their run.
set(PRAVELO_FULL_STACK_SUITES TextFitTest)

# Suites that judge real-time media to the frame (lip sync within a frame and a half, every picture
# of a flash): they measure what the studio does on a machine that has the CPU for it, so nothing
# else runs beside them. Each takes well under a minute.
set(PRAVELO_SERIAL_SUITES SoundPacking/HubLipSync HubMixLipSync EncoderSoundPlacement HubProgrammeClock FaceFollowing/MovingFace)

# Each property's name and value: a value is one argument, which may be a list ("A=1;B=2").
function(pravelo_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  set(properties "")
  foreach(item IN LISTS arg_PROPERTIES)
    string(APPEND properties " [==[${item}]==]")
  endforeach()
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(loader ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D OUTPUT=${listing}
            -P ${PRAVELO_TEST_SUITES_SCRIPT}
    VERBATIM)
  file(GENERATE OUTPUT ${loader} CONTENT
"if(EXISTS [==[${listing}]==])
  include([==[${listing}]==])
  set(full_stack_suites [==[${PRAVELO_FULL_STACK_SUITES}]==])
  set(serial_suites [==[${PRAVELO_SERIAL_SUITES}]==])
  foreach(suite IN LISTS pravelo_suites)
    add_test(\"\${suite}\" [==[$<TARGET_FILE:${target}>]==] \"--gtest_filter=\${suite}.*\")
    set_tests_properties(\"\${suite}\" PROPERTIES${properties})
    list(FIND full_stack_suites \"\${suite}\" listed)
    if(NOT listed EQUAL -1)
      set_tests_properties(\"\${suite}\" PROPERTIES ENVIRONMENT_MODIFICATION
        \"ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0\")
    endif()
    list(FIND serial_suites \"\${suite}\" listed)
    if(NOT listed EQUAL -1)
      set_tests_properties(\"\${suite}\" PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${loader})
endfunction()
