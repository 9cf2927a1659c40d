# The native updater's build settings.
#
# The feed address and the public key are build settings. A release build always carries the defaults
# below, so it only ever installs what the release key signed from the release feed; only the testing
# build (VQ_TESTING_BUILD) may be configured with another feed, key or certificate authority file, so
# tests can run the whole flow against a local HTTPS server with a test key.
#
# Also runs on its own (cmake -D... -P cmake/updater_settings.cmake), which is how its refusals are tested.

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
