# Builds the page (page/) into the build folder; the embed step compiles that folder into the program.
# Node and npm come from scripts/install-deps, which also runs `npm ci`; the build installs the
# locked packages itself only when the lock file is newer than what is installed.
find_program(VQ_NPM npm REQUIRED)
# A folder holding an already built page replaces the page's build: the test script builds the page
# once for both of its builds, and the panel benchmark embeds its own small page. (A plain variable
# would hide the cache entry that -DVQ_PAGE_DIST sets.)
set(VQ_PAGE_DIST "" CACHE PATH "Embed this already built page folder instead of building page/")
set(VQ_PAGE_SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/page")
set(VQ_PAGE_PREBUILT OFF)
set(VQ_PAGE_FILES)
if(VQ_PAGE_DIST)
  if(NOT EXISTS "${VQ_PAGE_DIST}/index.html")
    message(FATAL_ERROR "VQ_PAGE_DIST=${VQ_PAGE_DIST} holds no index.html")
  endif()
  set(VQ_PAGE_PREBUILT ON)
  file(GLOB_RECURSE VQ_PAGE_FILES CONFIGURE_DEPENDS "${VQ_PAGE_DIST}/*")
  return()
endif()
set(VQ_PAGE_DIST "${CMAKE_CURRENT_BINARY_DIR}/page-dist")
set(VQ_PAGE_INSTALLED "${VQ_PAGE_SOURCE}/node_modules/.package-lock.json")

add_custom_command(OUTPUT "${VQ_PAGE_INSTALLED}"
  COMMAND "${VQ_NPM}" ci --no-audit --no-fund
  DEPENDS "${VQ_PAGE_SOURCE}/package-lock.json"
  WORKING_DIRECTORY "${VQ_PAGE_SOURCE}"
  COMMENT "Installing the page's locked packages" VERBATIM)

file(GLOB_RECURSE VQ_PAGE_SOURCES CONFIGURE_DEPENDS "${VQ_PAGE_SOURCE}/src/*")
# The update dialog names the feed's host from the application configuration.
list(APPEND VQ_PAGE_SOURCES
  "${VQ_PAGE_SOURCE}/index.html" "${VQ_PAGE_SOURCE}/vite.config.ts" "${VQ_PAGE_SOURCE}/tsconfig.json"
  "${CMAKE_CURRENT_SOURCE_DIR}/config/vellum-quills.json")

# index.html names every hashed file, so it changes whenever the script or the stylesheet does.
add_custom_command(OUTPUT "${VQ_PAGE_DIST}/index.html"
  COMMAND "${CMAKE_COMMAND}" -E env "VQ_PAGE_OUT=${VQ_PAGE_DIST}" "${VQ_NPM}" run --silent build
  DEPENDS ${VQ_PAGE_SOURCES} "${VQ_PAGE_INSTALLED}"
  WORKING_DIRECTORY "${VQ_PAGE_SOURCE}"
  COMMENT "Building the page" VERBATIM)
add_custom_target(vellum_quills_page DEPENDS "${VQ_PAGE_DIST}/index.html")
