#pragma once
// One pick of a combination as the render reads it; the run builds it from the configuration.

#include <optional>
#include <string>

namespace morvale {

// What the render needs of one pick.
struct PickClip {
  std::optional<double> trim_start_secs;
  std::optional<double> trim_end_secs;
  std::string path;
  std::optional<std::string> overlay_file;  // bare script name inside the overlay work folder
  friend bool operator==(const PickClip&, const PickClip&) = default;
};

}  // namespace morvale
