# Writes CTEST_FILE: one add_test per GoogleTest suite of TEST_EXECUTABLE (see TestSuites.cmake).
execute_process(COMMAND ${TEST_EXECUTABLE} --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                TIMEOUT 300)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

# Suite lines start in the first column ("Suite." or "Prefix/Suite.  # TypeParam = …");
# case lines are indented.
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_" OR suite MATCHES "/DISABLED_")
      continue()
    endif()
    set(name "${TEST_PREFIX}${suite}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES LABELS ${TEST_LABEL} TIMEOUT ${TEST_TIMEOUT}"
      " RESOURCE_GROUPS ${TEST_RESOURCE}:1)\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
