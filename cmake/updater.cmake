# The native updater: its build settings and its two libraries.

include(${CMAKE_CURRENT_LIST_DIR}/updater_settings.cmake)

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
