#include "platform/os_error.hpp"

namespace morvale::platform {

std::string os_error_text(int code) {
  // generic_category().message() is the C library's strerror text, fetched thread-safely.
  return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

}  // namespace morvale::platform
