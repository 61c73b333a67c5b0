# libcurl for the HTTP client in src/platform/http.cpp, and the notifications service's address.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(morvale_core PUBLIC PkgConfig::CURL)

# The maker's notifications service (https, no trailing slash). The environment variable of the
# same name overrides it at run time, which the tests use to reach their own server.
set(MORVALE_NOTIFICATIONS_URL "https://notifications.tallowick.com" CACHE STRING
    "Base URL of the notifications web service")
target_compile_definitions(morvale_core PRIVATE
  MORVALE_NOTIFICATIONS_URL="${MORVALE_NOTIFICATIONS_URL}")
