# Build settings written into the bundle information (src/platform/foundation/Bundle).
set(NB_BUNDLE_IDENTIFIER "app.nimbaro.desktop" CACHE STRING "Bundle identifier; also the log subsystem")
set(NB_APP_GROUP_IDENTIFIER "group.app.nimbaro.shared" CACHE STRING "Shared defaults suite of the app and widgets")
set(NB_SERVICE_BASE_URL "https://nimbaro.app" CACHE STRING "Base URL of the Nimbaro service")
set(NB_IN_APP_HOSTS
    "nimbaro.app;nimbaro.com;clerk.com;accounts.dev;accounts.google.com;appleid.apple.com;challenges.cloudflare.com;stripe.com;termly.io"
    CACHE STRING "Hosts that stay inside the web views; the first is the service host")
set(NB_UPDATE_FEED_URL "https://nimbaro.app/desktop/linux/appcast.xml" CACHE STRING "Software-update feed")
# The Ed25519 public key (base64 of its 32 bytes) that every downloaded update must be signed
# with. Empty: no download can be verified, so every one is refused.
set(NB_UPDATE_PUBLIC_KEY "" CACHE STRING "Public key (base64 Ed25519) that signs software updates")
set(NB_SHORT_VERSION "${PROJECT_VERSION}" CACHE STRING "Marketing version")
set(NB_BUILD_VERSION "1" CACHE STRING "Build number")
set(NB_RELEASE_DATE "2026-12-17" CACHE STRING "Release date of this version (YYYY-MM-DD), for the software centres")
# Off for a package that the system's package manager updates: the application then checks
# for, downloads and offers no update itself, and its Updates pane says so.
option(NB_IN_APP_UPDATER "The application checks for and offers its own updates" ON)
if(NB_IN_APP_UPDATER)
  set(NB_IN_APP_UPDATER_CXX true)
else()
  set(NB_IN_APP_UPDATER_CXX false)
endif()
set(NB_COPYRIGHT "Copyright © 2026 Nimbaro. All rights reserved." CACHE STRING "Human-readable copyright")

string(REPLACE ";" "\", \"" NB_IN_APP_HOSTS_CXX "${NB_IN_APP_HOSTS}")
configure_file(${CMAKE_SOURCE_DIR}/src/platform/foundation/BuildSettings.cpp.in
               ${CMAKE_BINARY_DIR}/generated/BuildSettings.cpp @ONLY)
