#pragma once
// The one layout of an operating-system error shown to users: the system's own message, then
// " (os error {code})", e.g. "No such file or directory (os error 2)". Safe from any thread.

#include <string>
#include <system_error>

namespace morvale::platform {

// Text of an errno value.
std::string os_error_text(int code);
// Text of an error from std::filesystem or another std API (its value is an errno value).
std::string os_error_text(const std::error_code& ec);

}  // namespace morvale::platform
