# The native updater: its build settings and its two libraries.
#
# The feed address and the public key are build settings. A release build always carries the defaults
# below, so it only ever installs what the release key signed from the release feed; only the testing
# build (VQ_TESTING_BUILD) may be configured with another feed, key or certificate authority file, so
# tests can run the whole flow against a local HTTPS server with a test key.

option(VQ_TESTING_BUILD "Build the testing build (identifier local.vellum-quill.testing)" OFF)

set(VQ_RELEASE_UPDATE_FEED_URL "https://updates.vellum-quills.invalid/updates/latest.json")
set(VQ_RELEASE_UPDATE_PUBLIC_KEY
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQjAxNEM5OUM1OTgyN0UzNwpSV1EzZm9KWm5Na1VzRWRndDl1SHN5L3ExcTczSW5xWkZKRTFxQWEvbGlzUEJ6cWVINy9ZckdOLwo=")

set(VQ_UPDATE_FEED_URL "${VQ_RELEASE_UPDATE_FEED_URL}" CACHE STRING
  "Address of the release manifest (HTTPS); only the testing build may change it")
set(VQ_UPDATE_PUBLIC_KEY "${VQ_RELEASE_UPDATE_PUBLIC_KEY}" CACHE STRING
  "Base64 text of the minisign public-key file releases are signed with; only the testing build may change it")
set(VQ_UPDATE_CA_FILE "" CACHE FILEPATH
  "Certificate authorities trusted for the update feed instead of the system's; testing build only")

if(NOT VQ_TESTING_BUILD)
  if(NOT VQ_UPDATE_FEED_URL STREQUAL VQ_RELEASE_UPDATE_FEED_URL
     OR NOT VQ_UPDATE_PUBLIC_KEY STREQUAL VQ_RELEASE_UPDATE_PUBLIC_KEY
     OR NOT VQ_UPDATE_CA_FILE STREQUAL "")
    message(FATAL_ERROR "Only the testing build (VQ_TESTING_BUILD=ON) may take another update feed, "
                        "public key or certificate authority file.")
  endif()
endif()
if(NOT VQ_UPDATE_FEED_URL MATCHES "^https://[^/?#]+/updates/latest\\.json$")
  message(FATAL_ERROR "VQ_UPDATE_FEED_URL must be an HTTPS address ending in /updates/latest.json: ${VQ_UPDATE_FEED_URL}")
endif()
string(LENGTH "${VQ_UPDATE_PUBLIC_KEY}" VQ_UPDATE_PUBLIC_KEY_LENGTH)
if(NOT VQ_UPDATE_PUBLIC_KEY_LENGTH EQUAL 152 OR NOT VQ_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "VQ_UPDATE_PUBLIC_KEY must be the 152 characters of base64 of a minisign public-key file.")
endif()

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)

# The parts that need neither network nor display: manifest, versions, signatures, archives, install.
add_library(vellum_quills_updater_core STATIC
  src/platform/updater_archive.cpp
  src/platform/updater_install.cpp
  src/platform/updater_manifest.cpp
  src/platform/updater_minisign.cpp
  src/platform/updater_version.cpp)
target_include_directories(vellum_quills_updater_core PUBLIC src)
target_link_libraries(vellum_quills_updater_core PUBLIC nlohmann_json::nlohmann_json fmt::fmt
  PkgConfig::SODIUM PkgConfig::LIBARCHIVE)

# The service over libsoup and the GLib main loop.
add_library(vellum_quills_updater STATIC
  src/platform/updater_fetch.cpp
  src/platform/updater_operations.cpp
  src/platform/updater_service.cpp
  src/platform/updater_settings.cpp
  src/platform/updater_worker.cpp)
target_link_libraries(vellum_quills_updater PUBLIC vellum_quills_updater_core PkgConfig::SOUP)
target_compile_definitions(vellum_quills_updater PRIVATE
  VQ_VERSION="${PROJECT_VERSION}"
  VQ_UPDATE_FEED_URL="${VQ_UPDATE_FEED_URL}"
  VQ_UPDATE_PUBLIC_KEY="${VQ_UPDATE_PUBLIC_KEY}"
  VQ_UPDATE_CA_FILE="${VQ_UPDATE_CA_FILE}"
  VQ_RELEASE_EXECUTABLE_NAME="vellum-quills")
