# nb_add_test_dirs(KIND LIBS...): one test executable per folder under tests/<KIND>/<folder>,
# so that each area builds and fails on its own. GUI tests run through tests/support/run-gui.
function(nb_add_test_dirs kind)
  set(libs ${ARGN})
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${kind}/*)
  foreach(dir ${children})
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT srcs)
      continue()
    endif()
    get_filename_component(area ${dir} NAME)
    set(target ${kind}_${area})
    add_executable(${target} ${srcs})
    target_link_libraries(${target} PRIVATE ${libs} nb_test_support GTest::gtest GTest::gmock)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    if(kind STREQUAL "gui")
      # Every GUI test process runs under its own display and bus. gtest_discover_tests reads
      # the emulator when it is called, so it must be set first; listing the tests then runs
      # through the wrapper too.
      set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR
                   ${CMAKE_SOURCE_DIR}/tests/support/run-gui)
      # Parameterised cases are named by their name generators; the raw parameter bytes
      # gtest prints after them would otherwise become part of the CTest name.
      gtest_discover_tests(${target}
        TEST_PREFIX "${kind}.${area}."
        NO_PRETTY_VALUES
        PROPERTIES LABELS ${kind} RUN_SERIAL TRUE TIMEOUT 300
        DISCOVERY_TIMEOUT 60)
    else()
      gtest_discover_tests(${target}
        TEST_PREFIX "${kind}.${area}."
        NO_PRETTY_VALUES
        PROPERTIES LABELS ${kind} TIMEOUT 120
        DISCOVERY_TIMEOUT 60)
    endif()
  endforeach()
endfunction()
