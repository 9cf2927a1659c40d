# The native updater behind the page's updater operations. Its feed address and public key are the
# executable's updater settings (app_config::UPDATER); only the testing build may take others from
# the build options (VQ_TESTING_UPDATE_*).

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
target_link_libraries(vellum_quills_updater_core PUBLIC vellum_quills_core nlohmann_json::nlohmann_json fmt::fmt
  PkgConfig::SODIUM PkgConfig::LIBARCHIVE)

# The service over libsoup and the GLib main loop, and the page's operations on it.
add_library(vellum_quills_updater STATIC
  src/platform/updater_fetch.cpp
  src/platform/updater_native.cpp
  src/platform/updater_operations.cpp
  src/platform/updater_worker.cpp)
target_link_libraries(vellum_quills_updater PUBLIC vellum_quills_updater_core vellum_quills_desktop PkgConfig::SOUP)
