# Builds the page and lays it into the executable:
#   backend method table -> binding modules -> npm ci (when the lock file changed) -> vite build -> byte arrays.
find_program(NPM npm REQUIRED)

set(PAGE_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(BINDINGS_DIR ${PAGE_DIR}/src/lib/bindings)

add_executable(penvara-bindgen tools/bindgen.cpp)
target_link_libraries(penvara-bindgen PRIVATE penvara_app)

add_executable(penvara-embed tools/embed.cpp)

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/page)
# The generator rewrites a module only when its text changes, and the page depends on the modules, not on
# the generator: a relinked generator (a new signing key, say) does not rebuild the page.
set(BINDINGS_STAMP ${CMAKE_BINARY_DIR}/page/bindings.stamp)
set(BINDING_MODULES ${BINDINGS_DIR}/filemanager.ts ${BINDINGS_DIR}/main.ts ${BINDINGS_DIR}/python.ts
  ${BINDINGS_DIR}/soft.ts ${BINDINGS_DIR}/images.ts)
add_custom_command(
  OUTPUT ${BINDINGS_STAMP} ${BINDING_MODULES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${BINDINGS_DIR}
  COMMAND penvara-bindgen ${BINDINGS_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${BINDINGS_STAMP}
  DEPENDS penvara-bindgen
  COMMENT "Generating the page's binding modules")

# Kept inside node_modules, so every build folder shares one install and npm ci runs only when the lock
# file is newer than the packages.
set(NPM_STAMP ${PAGE_DIR}/node_modules/.penvara-ci.stamp)
add_custom_command(
  OUTPUT ${NPM_STAMP}
  COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${NPM_STAMP}
  WORKING_DIRECTORY ${PAGE_DIR}
  DEPENDS ${PAGE_DIR}/package-lock.json
  COMMENT "Installing the page's packages")

file(GLOB_RECURSE PAGE_SOURCES CONFIGURE_DEPENDS
  ${PAGE_DIR}/src/*.ts ${PAGE_DIR}/src/*.svelte ${PAGE_DIR}/src/*.css ${PAGE_DIR}/public/*)
list(FILTER PAGE_SOURCES EXCLUDE REGEX "\\.test\\.ts$|/src/lib/bindings/")

# The page's policy names the notes service's origin, so a changed address rebuilds the page.
set(NOTES_URL_FILE ${CMAKE_BINARY_DIR}/page/notes-url.txt)
file(CONFIGURE OUTPUT ${NOTES_URL_FILE} CONTENT "${PENVARA_NOTES_URL}\n")

# Test builds (the C++ tests built, not a release) give the page its test-only switches, which the window
# tests use; a release's page has none. A changed choice rebuilds the page.
if(PENVARA_BUILD_TESTS AND NOT PENVARA_RELEASE)
  set(PAGE_TEST_SWITCHES 1)
else()
  set(PAGE_TEST_SWITCHES 0)
endif()
set(PAGE_TEST_SWITCHES_FILE ${CMAKE_BINARY_DIR}/page/test-switches.txt)
file(CONFIGURE OUTPUT ${PAGE_TEST_SWITCHES_FILE} CONTENT "${PAGE_TEST_SWITCHES}\n")

# Each build folder builds its own page, so two folders never overwrite each other's.
set(PAGE_OUT ${CMAKE_BINARY_DIR}/page/dist)
set(PAGE_STAMP ${CMAKE_BINARY_DIR}/page/dist.stamp)
add_custom_command(
  OUTPUT ${PAGE_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env PENVARA_NOTES_URL=${PENVARA_NOTES_URL} PENVARA_PAGE_OUT=${PAGE_OUT}
    PENVARA_PAGE_TEST_SWITCHES=${PAGE_TEST_SWITCHES} ${NPM} run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${PAGE_STAMP}
  WORKING_DIRECTORY ${PAGE_DIR}
  DEPENDS ${NPM_STAMP} ${BINDING_MODULES} ${PAGE_SOURCES}
    ${PAGE_DIR}/index.html ${PAGE_DIR}/vite.config.ts ${PAGE_DIR}/tsconfig.json ${NOTES_URL_FILE}
    ${PAGE_TEST_SWITCHES_FILE}
  COMMENT "Building the page")

set(PENVARA_EMBEDDED_PAGE ${CMAKE_BINARY_DIR}/generated/embedded_page.cpp)
add_custom_command(
  OUTPUT ${PENVARA_EMBEDDED_PAGE}
  COMMAND penvara-embed ${PAGE_OUT} ${PENVARA_EMBEDDED_PAGE}
  DEPENDS penvara-embed ${PAGE_STAMP}
  COMMENT "Laying the page into the executable")
add_library(penvara_page STATIC ${PENVARA_EMBEDDED_PAGE})
target_include_directories(penvara_page PRIVATE ${CMAKE_SOURCE_DIR}/src)
