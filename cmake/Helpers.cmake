# nb_add_test_dirs(KIND LIBS...): one test executable per folder under tests/<KIND>/<folder>,
# so that each area builds and fails on its own. GUI tests run through tests/support/run-gui.
include(${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake)
#
# Scheduling: every CTest test asks for one slot of a resource (see tests/resources.json.in,
# which `make test` fills in): unit and integration tests for a "cpus" slot, GUI tests for a
# "displays" slot. GUI tests spend most of their time waiting on the web engine's processes
# and on the virtual display, so they get a pool of their own on top of the cores instead of
# running one at a time.
function(nb_add_test_dirs kind)
  set(libs ${ARGN})
  # The programs of one kind share one precompiled header, built once by a small object
  # library with the same compile flags.
  set(pch_donor nb_pch_${kind})
  if(kind STREQUAL "gui")
    set(pch_set GuiTest)
    set(resource displays)
  else()
    set(pch_set Test)
    set(resource cpus)
  endif()
  add_library(${pch_donor} OBJECT ${CMAKE_SOURCE_DIR}/src/platform/ui/Empty.cpp)
  target_link_libraries(${pch_donor} PRIVATE ${libs} nb_test_support GTest::gtest GTest::gmock)
  target_include_directories(${pch_donor} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  nb_precompile(${pch_donor} ${pch_set})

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
    nb_precompile_shared(${target} ${pch_donor})
    if(kind STREQUAL "gui")
      # Every GUI test process runs under its own display and bus. gtest_discover_tests reads
      # the emulator when it is called, so it must be set first; listing the tests then runs
      # through the wrapper too.
      set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR
                   ${CMAKE_SOURCE_DIR}/tests/support/run-gui)
      set(timeout 300)
    else()
      set(timeout 120)
    endif()
    if(kind STREQUAL "unit")
      # Unit cases take less time than a sanitized program takes to start: one process per
      # suite (cmake/TestSuites.cmake).
      nb_discover_test_suites(${target} PREFIX "${kind}.${area}." LABEL ${kind} TIMEOUT 300
                              RESOURCE ${resource})
    else()
      # Integration and GUI cases start services, displays and web processes of their own:
      # one process per case. Parameterised cases are named by their name generators; the raw
      # parameter bytes gtest prints after them would otherwise become part of the CTest name.
      set(properties LABELS ${kind} TIMEOUT ${timeout} RESOURCE_GROUPS "${resource}:1")
      if(kind STREQUAL "gui")
        # A GUI case named ...UnderTheCompositor runs with the window manager's compositor on
        # (tests/support/gui-session), for what only a composited display shows: shadows,
        # translucency. The program's other cases run without it.
        gtest_discover_tests(${target}
          TEST_PREFIX "${kind}.${area}."
          NO_PRETTY_VALUES
          TEST_FILTER "-*UnderTheCompositor:*OnWayland:*UnderGnomeShell:*UnderSway"
          PROPERTIES ${properties}
          DISCOVERY_TIMEOUT 300)
        gtest_discover_tests(${target}
          TEST_PREFIX "${kind}.${area}."
          NO_PRETTY_VALUES
          TEST_FILTER "*UnderTheCompositor"
          PROPERTIES ${properties} ENVIRONMENT NB_GUI_COMPOSITOR=1
          DISCOVERY_TIMEOUT 300)
        # A GUI case named ...OnWayland runs on a Wayland desktop (weston's headless
        # compositor), one named ...UnderSway under sway's, one named ...UnderGnomeShell under
        # a headless GNOME Shell with its
        # AppIndicator tray, which skips, saying why, where the Shell cannot start (both in
        # tests/support/gui-session) instead of the X display's window manager. Only programs
        # that have such cases list their cases once more for each kind.
        foreach(session "OnWayland;NB_GUI_WAYLAND" "UnderSway;NB_GUI_SWAY"
                        "UnderGnomeShell;NB_GUI_GNOME")
          list(GET session 0 suffix)
          list(GET session 1 variable)
          set(session_cases "")
          foreach(src ${srcs})
            file(STRINGS ${src} found REGEX "${suffix}\\)")
            list(APPEND session_cases ${found})
          endforeach()
          if(session_cases)
            gtest_discover_tests(${target}
              TEST_PREFIX "${kind}.${area}."
              NO_PRETTY_VALUES
              TEST_FILTER "*${suffix}"
              PROPERTIES ${properties} ENVIRONMENT ${variable}=1
              DISCOVERY_TIMEOUT 300)
          endif()
        endforeach()
      else()
        gtest_discover_tests(${target}
          TEST_PREFIX "${kind}.${area}."
          NO_PRETTY_VALUES
          PROPERTIES ${properties}
          DISCOVERY_TIMEOUT 300)
      endif()
    endif()
  endforeach()
endfunction()
