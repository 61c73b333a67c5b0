# Stand-ins (weak definitions) for command bodies that have not landed yet, in a library linked
# after the core so that a real body in the core always wins.
file(GLOB MORVALE_PENDING_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/pending/*.cpp")
if(MORVALE_PENDING_SOURCES)
  add_library(morvale_pending STATIC ${MORVALE_PENDING_SOURCES})
  target_include_directories(morvale_pending PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}")
  target_link_libraries(morvale_core PUBLIC morvale_pending)
endif()
