# Every library comes from a Debian package installed by scripts/install-deps.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(CURL REQUIRED)
find_package(pugixml REQUIRED)

pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gobject-2.0 gio-2.0)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(GTKMM REQUIRED IMPORTED_TARGET gtkmm-4.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkitgtk-6.0)
# Global hotkey (X11 key grabs) and dictation (offline recognizer, PulseAudio capture).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
# The assistant panel sees clicks in other applications through XInput 2's raw events.
pkg_check_modules(XI REQUIRED IMPORTED_TARGET xi)
# Floating panels follow the compositing manager's selection through X Fixes' notices.
pkg_check_modules(XFIXES REQUIRED IMPORTED_TARGET xfixes)
# Debian's pocketsphinx.pc names an include folder that does not exist, which an imported
# target refuses: keep only the folders that are there.
pkg_check_modules(POCKETSPHINX REQUIRED pocketsphinx)
set(nb_sphinx_includes)
foreach(dir ${POCKETSPHINX_INCLUDE_DIRS})
  if(IS_DIRECTORY ${dir})
    list(APPEND nb_sphinx_includes ${dir})
  endif()
endforeach()
add_library(nb_pocketsphinx INTERFACE)
target_include_directories(nb_pocketsphinx SYSTEM INTERFACE ${nb_sphinx_includes})
target_link_libraries(nb_pocketsphinx INTERFACE ${POCKETSPHINX_LINK_LIBRARIES})
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)

find_package(OpenSSL REQUIRED)
if(NB_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
endif()
if(NB_BUILD_BENCH)
  find_package(benchmark QUIET)
endif()
