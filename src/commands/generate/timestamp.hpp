#pragma once
// The creation time of a combination record: RFC 3339 in UTC with the offset written "+00:00",
// sub-seconds only when not zero, in 3, 6 or 9 digits (the fewest that keep every non-zero
// digit): 2026-03-01T09:15:42.250+00:00, 2026-03-01T09:15:42+00:00. Safe from any thread.

#include <chrono>
#include <string>

namespace morvale {

std::string rfc3339_utc(std::chrono::system_clock::time_point time);

}  // namespace morvale
