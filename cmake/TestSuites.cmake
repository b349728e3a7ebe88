# nb_discover_test_suites(TARGET PREFIX <prefix> LABEL <label> TIMEOUT <s> RESOURCE <name>):
# one CTest test per GoogleTest suite of TARGET, named <prefix><Suite>, that runs the suite's
# cases in one process (--gtest_filter=<Suite>.*).
#
# Unit tests are small and many, and starting a sanitized test program costs more than most
# of them take to run: running each suite in one process instead of each case keeps that cost
# per suite. The suites are listed after every link, as gtest_discover_tests does for cases.
set(NB_LIST_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ListTestSuites.cmake)

function(nb_discover_test_suites target)
  cmake_parse_arguments(arg "" "PREFIX;LABEL;TIMEOUT;RESOURCE" "" ${ARGN})
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${ctest_file}
    COMMAND ${CMAKE_COMMAND}
            -D TEST_EXECUTABLE=$<TARGET_FILE:${target}>
            -D TEST_PREFIX=${arg_PREFIX}
            -D TEST_LABEL=${arg_LABEL}
            -D TEST_TIMEOUT=${arg_TIMEOUT}
            -D TEST_RESOURCE=${arg_RESOURCE}
            -D CTEST_FILE=${ctest_file}
            -P ${NB_LIST_TEST_SUITES_SCRIPT}
    VERBATIM)
  # CTest reads the list when it runs; until the first build there is none.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include_file}
       "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
