/*
 * Formats a system_clock time as an RFC 3339 UTC string. rfc3339_utc splits the time into a whole
 * day and the nanoseconds inside it, zero-pads each field through digits, and appends the
 * sub-second part that fraction trims to three, six or nine digits.
 */
#include "commands/generate/timestamp.hpp"

namespace morvale {

namespace {

std::string digits(long long value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width)
    text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  return text;
}

// ".250", ".250001", ".250000001" or nothing: groups of three digits until no non-zero digit is
// lost.
std::string fraction(long long nanos) {
  if (nanos == 0) return {};
  std::string nine = digits(nanos, 9);
  // Example: 250001000 pads to "250001000" and its last non-zero digit is at index 5, so keep is
  // 6, width is 6 and the answer is ".250001".
  std::size_t keep = nine.find_last_not_of('0') + 1;
  std::size_t width = keep <= 3 ? 3 : keep <= 6 ? 6 : 9;
  return "." + nine.substr(0, width);
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  auto nanos_since_epoch = time_point_cast<nanoseconds>(time);
  // floor rounds toward the earlier day, so in_day stays between zero and one day even for times
  // before 1970.
  auto day = floor<days>(nanos_since_epoch);
  year_month_day date{day};
  auto in_day = nanos_since_epoch - day;
  auto secs = duration_cast<seconds>(in_day);
  long long sub = (in_day - secs).count();
  long long s = secs.count();
  return digits(static_cast<int>(date.year()), 4) + "-" +
         digits(static_cast<unsigned>(date.month()), 2) + "-" +
         digits(static_cast<unsigned>(date.day()), 2) + "T" + digits(s / 3600, 2) + ":" +
         digits(s / 60 % 60, 2) + ":" + digits(s % 60, 2) + fraction(sub) + "+00:00";
}

}  // namespace morvale
