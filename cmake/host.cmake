# The window host (GTK 3 + WebKitGTK 4.1 + libsoup 3), the embedded page and the program.
if(NOT MORVALE_BUILD_HOST)
  return()
endif()

pkg_check_modules(MORVALE_WEB REQUIRED IMPORTED_TARGET webkit2gtk-4.1 libsoup-3.0 gtk+-3.0)
pkg_check_modules(MORVALE_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

# The asset embedder runs at build time on the page's distribution folder; until the page has
# been built, a minimal page of our own is embedded instead.
add_executable(embed_assets tools/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE PkgConfig::MORVALE_BROTLI)
set_target_properties(embed_assets PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tools")

file(GLOB_RECURSE MORVALE_UI_DIST_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/ui/dist/*")
file(GLOB_RECURSE MORVALE_PLACEHOLDER_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/config/placeholder/*")
if(EXISTS "${CMAKE_SOURCE_DIR}/ui/dist/index.html")
  set(MORVALE_PAGE_DIR "${CMAKE_SOURCE_DIR}/ui/dist")
  set(MORVALE_PAGE_FILES ${MORVALE_UI_DIST_FILES})
else()
  set(MORVALE_PAGE_DIR "${CMAKE_SOURCE_DIR}/config/placeholder")
  set(MORVALE_PAGE_FILES ${MORVALE_PLACEHOLDER_FILES})
endif()
set(MORVALE_ASSETS_CPP "${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp")
add_custom_command(
  OUTPUT "${MORVALE_ASSETS_CPP}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND embed_assets "${MORVALE_PAGE_DIR}" "${MORVALE_ASSETS_CPP}"
  DEPENDS embed_assets ${MORVALE_PAGE_FILES}
  COMMENT "Embedding the page from ${MORVALE_PAGE_DIR}"
  VERBATIM)

# The page-side bridge script lives in its own file, so the page-side tests run the very text
# the host injects; it is embedded as one raw string literal (rewritten only when it changes).
set(MORVALE_BRIDGE_JS "${CMAKE_SOURCE_DIR}/src/host/bridge.js")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${MORVALE_BRIDGE_JS}")
file(READ "${MORVALE_BRIDGE_JS}" MORVALE_BRIDGE_TEXT)
if(MORVALE_BRIDGE_TEXT MATCHES "\\)JS\"")
  message(FATAL_ERROR "src/host/bridge.js must not contain the raw-string end )JS\"")
endif()
file(WRITE "${CMAKE_BINARY_DIR}/generated/bridge_script.inc.new" "R\"JS(${MORVALE_BRIDGE_TEXT})JS\"\n")
configure_file("${CMAKE_BINARY_DIR}/generated/bridge_script.inc.new"
               "${CMAKE_BINARY_DIR}/generated/bridge_script.inc" COPYONLY)

file(GLOB MORVALE_HOST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/host/*.cpp")
add_library(morvale_host STATIC ${MORVALE_HOST_SOURCES} src/lib.cpp "${MORVALE_ASSETS_CPP}")
target_include_directories(morvale_host PRIVATE "${CMAKE_BINARY_DIR}/generated")
target_link_libraries(morvale_host PUBLIC morvale_core PkgConfig::MORVALE_WEB PkgConfig::MORVALE_BROTLI)

add_executable(morvale src/main.cpp)
target_link_libraries(morvale PRIVATE morvale_host)
