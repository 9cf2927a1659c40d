# The page's own tests: Vitest tables of its helpers, and the built page in Debian's chromium against
# the fake host. They exercise no C++ code, so the sanitizer build leaves them out, and so does a
# build that embeds another page.
if(NOT VQ_SANITIZE AND NOT VQ_PAGE_PREBUILT)
  add_test(NAME page_unit COMMAND "${VQ_NPM}" run --silent test:unit WORKING_DIRECTORY "${VQ_PAGE_SOURCE}")
  add_test(NAME page_browser
    COMMAND "${CMAKE_COMMAND}" -E env "VQ_PAGE_DIST=${VQ_PAGE_DIST}" "${VQ_NPM}" run --silent test:browser
    WORKING_DIRECTORY "${VQ_PAGE_SOURCE}")
  set_tests_properties(page_unit PROPERTIES TIMEOUT 120)
  set_tests_properties(page_browser PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
endif()
