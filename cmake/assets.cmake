# Build-time generators and the sources they produce:
#  - the front-end files, compressed into a name-sorted table (embedded_files.cpp),
#    the two element builds and the pages first built by cmake/frontend.cmake;
#  - the extension-to-media-type table from the system's mime.types
#    (embedded_media_types.cpp).
# Both land in ORVI_GENERATED_DIR: the media-type table is compiled into
# orvi_http, the file table into orvi_app.

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH ORVI_ASSETS_ROOT)

set(ORVI_MIME_TYPES_FILE /etc/mime.types CACHE FILEPATH
  "mime.types file the media-type table is generated from")
if(NOT EXISTS "${ORVI_MIME_TYPES_FILE}")
  message(FATAL_ERROR
    "${ORVI_MIME_TYPES_FILE} not found: the media-type table is generated from it. "
    "Install the Debian package 'media-types' (apt-get install media-types), "
    "or point ORVI_MIME_TYPES_FILE at another mime.types file.")
endif()

# The editor element builds and the pages come out of the front-end build
# (ORVI_FRONTEND_BUNDLE, ORVI_FRONTEND_CDN, ORVI_FRONTEND_PAGES).
include(${CMAKE_CURRENT_LIST_DIR}/frontend.cmake)

# Empty: embed the bundle the front-end build produces. A file path embeds
# that file instead (the benchmarks use a stand-in of a fixed size this way).
set(ORVI_BUNDLE_JS "" CACHE FILEPATH
  "editor-component.bundle.js to embed instead of the built one (empty: the built one)")
if(ORVI_BUNDLE_JS)
  if(NOT EXISTS "${ORVI_BUNDLE_JS}")
    message(FATAL_ERROR "ORVI_BUNDLE_JS names a missing file: ${ORVI_BUNDLE_JS}")
  endif()
  set(ORVI_EMBEDDED_BUNDLE ${ORVI_BUNDLE_JS})
else()
  set(ORVI_EMBEDDED_BUNDLE ${ORVI_FRONTEND_BUNDLE})
endif()

# Every file compiled into the executable, served under its file name.
set(ORVI_EMBEDDED_FILES
  ${ORVI_FRONTEND_PAGES}
  ${ORVI_ASSETS_ROOT}/static/favicon.svg
  ${ORVI_FRONTEND_CDN}
  ${ORVI_FRONTEND_VENDOR}
  ${ORVI_EMBEDDED_BUNDLE})

add_executable(orvi_embed_assets ${ORVI_ASSETS_ROOT}/tools/embed_assets.cpp)
target_link_libraries(orvi_embed_assets PRIVATE PkgConfig::LIBDEFLATE PkgConfig::BROTLI)

add_executable(orvi_media_types_gen ${ORVI_ASSETS_ROOT}/tools/media_types_gen.cpp)

set(ORVI_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${ORVI_GENERATED_DIR})

add_custom_command(
  OUTPUT ${ORVI_GENERATED_DIR}/embedded_files.cpp
  COMMAND orvi_embed_assets ${ORVI_GENERATED_DIR}/embedded_files.cpp ${ORVI_EMBEDDED_FILES}
  DEPENDS orvi_embed_assets ${ORVI_EMBEDDED_FILES}
  COMMENT "Compressing the embedded front-end files"
  VERBATIM)

add_custom_command(
  OUTPUT ${ORVI_GENERATED_DIR}/embedded_media_types.cpp
  COMMAND orvi_media_types_gen ${ORVI_GENERATED_DIR}/embedded_media_types.cpp
          ${ORVI_MIME_TYPES_FILE}
  DEPENDS orvi_media_types_gen ${ORVI_MIME_TYPES_FILE}
  COMMENT "Generating the media-type table from ${ORVI_MIME_TYPES_FILE}"
  VERBATIM)

