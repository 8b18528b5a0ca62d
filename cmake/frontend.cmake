# The generated front-end files: static/ is an npm project whose build.mjs
# bundles the single-file editor element and the CDN build of the element
# (esbuild; the latter with the library digests compiled in) and fills the pages'
# integrity digests from the pinned packages.
#
#   npm ci      when package.json or package-lock.json changed, or when
#               node_modules/ was removed (its hidden lock file is an output)
#   build.mjs   when anything it reads changed
#
# Sets:
#   ORVI_FRONTEND_DIR       directory of the generated files
#   ORVI_FRONTEND_BUNDLE    ${ORVI_FRONTEND_DIR}/editor-component.bundle.js
#   ORVI_FRONTEND_CDN       ${ORVI_FRONTEND_DIR}/editor-component.min.js
#   ORVI_FRONTEND_PAGES     the generated index.html and index2.html
#   ORVI_FRONTEND_VENDOR    the library files the pages load from the server,
#                           copied from the pinned packages (build.mjs VENDORED)
# and the target orvi_frontend, for anything else (tests) that needs them.
# With ORVI_FRONTEND_PREBUILT set, the files of that directory are used and
# nothing is built.
# Expects ORVI_ASSETS_ROOT (the repository root).

find_program(ORVI_NODE node)
find_program(ORVI_NPM npm)
if(NOT ORVI_NODE OR NOT ORVI_NPM)
  message(FATAL_ERROR
    "node and npm are needed to build the front end (static/): "
    "node: ${ORVI_NODE}, npm: ${ORVI_NPM}. "
    "Install them (apt-get install nodejs npm, or run scripts/install-deps.sh), "
    "or point ORVI_NODE and ORVI_NPM at them.")
endif()

set(ORVI_FRONTEND_SOURCE_DIR ${ORVI_ASSETS_ROOT}/static)

# A build directory may take the generated files from another one instead of
# running npm and esbuild itself (the fuzz build does: it would otherwise
# reinstall node_modules/ under the feet of the main build).
set(ORVI_FRONTEND_PREBUILT "" CACHE PATH
  "generated/frontend directory of another build to take the front-end files from (empty: build them)")
if(ORVI_FRONTEND_PREBUILT)
  set(ORVI_FRONTEND_DIR ${ORVI_FRONTEND_PREBUILT})
  set(ORVI_FRONTEND_BUNDLE ${ORVI_FRONTEND_DIR}/editor-component.bundle.js)
  set(ORVI_FRONTEND_CDN ${ORVI_FRONTEND_DIR}/editor-component.min.js)
  set(ORVI_FRONTEND_PAGES ${ORVI_FRONTEND_DIR}/index.html ${ORVI_FRONTEND_DIR}/index2.html)
  set(ORVI_FRONTEND_VENDOR ${ORVI_FRONTEND_DIR}/bootstrap.min.css
    ${ORVI_FRONTEND_DIR}/bootstrap.bundle.min.js ${ORVI_FRONTEND_DIR}/mermaid.min.js)
  foreach(f ${ORVI_FRONTEND_BUNDLE} ${ORVI_FRONTEND_CDN} ${ORVI_FRONTEND_PAGES} ${ORVI_FRONTEND_VENDOR})
    if(NOT EXISTS "${f}")
      message(FATAL_ERROR "ORVI_FRONTEND_PREBUILT lacks ${f}: build that directory first")
    endif()
  endforeach()
  add_custom_target(orvi_frontend)
  return()
endif()

set(ORVI_FRONTEND_DIR ${CMAKE_BINARY_DIR}/generated/frontend)
set(ORVI_FRONTEND_BUNDLE ${ORVI_FRONTEND_DIR}/editor-component.bundle.js)
set(ORVI_FRONTEND_CDN ${ORVI_FRONTEND_DIR}/editor-component.min.js)
set(ORVI_FRONTEND_PAGES ${ORVI_FRONTEND_DIR}/index.html ${ORVI_FRONTEND_DIR}/index2.html)
set(ORVI_FRONTEND_VENDOR ${ORVI_FRONTEND_DIR}/bootstrap.min.css
  ${ORVI_FRONTEND_DIR}/bootstrap.bundle.min.js ${ORVI_FRONTEND_DIR}/mermaid.min.js)
set(ORVI_NPM_STAMP ${CMAKE_BINARY_DIR}/npm-ci.stamp)

# npm ci replaces node_modules/ as a whole. Every build directory has its own
# stamp, so a second build directory installs once more but never reads a
# half-installed tree of its own making.
add_custom_command(
  OUTPUT ${ORVI_NPM_STAMP} ${ORVI_FRONTEND_SOURCE_DIR}/node_modules/.package-lock.json
  COMMAND ${ORVI_NPM} ci --no-audit --no-fund
  COMMAND ${CMAKE_COMMAND} -E touch ${ORVI_NPM_STAMP}
  DEPENDS ${ORVI_FRONTEND_SOURCE_DIR}/package.json ${ORVI_FRONTEND_SOURCE_DIR}/package-lock.json
  WORKING_DIRECTORY ${ORVI_FRONTEND_SOURCE_DIR}
  COMMENT "Installing the front-end packages (npm ci in static/)"
  VERBATIM)

file(GLOB_RECURSE ORVI_FRONTEND_SOURCES CONFIGURE_DEPENDS ${ORVI_FRONTEND_SOURCE_DIR}/src/*)

add_custom_command(
  OUTPUT ${ORVI_FRONTEND_BUNDLE} ${ORVI_FRONTEND_CDN} ${ORVI_FRONTEND_PAGES} ${ORVI_FRONTEND_VENDOR}
  COMMAND ${ORVI_NODE} ${ORVI_FRONTEND_SOURCE_DIR}/build.mjs --outdir ${ORVI_FRONTEND_DIR}
  DEPENDS
    ${ORVI_NPM_STAMP}
    ${ORVI_FRONTEND_SOURCE_DIR}/build.mjs
    ${ORVI_FRONTEND_SOURCES}
    ${ORVI_FRONTEND_SOURCE_DIR}/index.html
    ${ORVI_FRONTEND_SOURCE_DIR}/index2.html
  WORKING_DIRECTORY ${ORVI_FRONTEND_SOURCE_DIR}
  COMMENT "Building the editor element builds and the pages (static/build.mjs)"
  VERBATIM)

add_custom_target(orvi_frontend DEPENDS ${ORVI_FRONTEND_BUNDLE} ${ORVI_FRONTEND_CDN} ${ORVI_FRONTEND_PAGES}
  ${ORVI_FRONTEND_VENDOR})
