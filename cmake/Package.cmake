# The Debian package (`make package`): CPack's DEB generator on what `cmake --install` puts
# under /usr, its library dependencies computed by dpkg-shlibdeps from the programs.
set(NB_PACKAGE_MAINTAINER "Nimbaro <support@nimbaro.app>" CACHE STRING
    "Maintainer of the Debian package (name and address)")

# What Debian wants beside every package's files: the copyright and the changelog, gzip -9n.
execute_process(COMMAND date -u -R -d "${NB_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE NB_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE nb_date_status)
if(NOT nb_date_status EQUAL 0)
  message(FATAL_ERROR "NB_RELEASE_DATE \"${NB_RELEASE_DATE}\" is no date (YYYY-MM-DD)")
endif()
configure_file(${CMAKE_SOURCE_DIR}/data/package/changelog.in ${CMAKE_BINARY_DIR}/package/changelog
               @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
                   COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/package/changelog >
                           ${CMAKE_BINARY_DIR}/package/changelog.gz
                   DEPENDS ${CMAKE_BINARY_DIR}/package/changelog VERBATIM)
add_custom_target(nb_package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
# Built with the program, so that an install after building only it finds the file.
if(TARGET nimbaro)
  add_dependencies(nimbaro nb_package_changelog)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/data/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nimbaro)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nimbaro)
set(CPACK_PACKAGE_VERSION ${NB_SHORT_VERSION})
set(CPACK_PACKAGE_CONTACT "${NB_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VENDOR Nimbaro)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NB_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${NB_SERVICE_BASE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries: the recognizer's model (data, no library) and the session bus.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pocketsphinx-en-us, dbus-user-session | dbus-x11")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-desktop-portal")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Nimbaro market-signals service")
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Nimbaro shows the Nimbaro service's dashboard in tabs and workspaces and adds
a portfolio glance in the tray, desktop notifications, the Ask NB assistant
with dictation, the watchlist in the desktop's search and desktop widgets.")
include(CPack)
