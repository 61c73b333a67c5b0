#include "support/media_checks.hpp"

#include <sstream>
#include <stdexcept>

#include "platform/process.hpp"

namespace morvale::testing {

std::map<std::string, std::string> stream_entries(const std::filesystem::path& file,
                                                  const std::string& stream) {
  auto out = platform::run_to_completion({"ffprobe", "-v", "error", "-select_streams", stream,
                                          "-show_entries", "stream", "-of", "default=nw=1",
                                          file.string()});
  if (!out || !out->status.success())
    throw std::runtime_error("ffprobe failed on " + file.string());
  std::map<std::string, std::string> entries;
  std::istringstream lines(out->out);
  for (std::string line; std::getline(lines, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) entries.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return entries;
}

int stream_count(const std::filesystem::path& file, const std::string& codec_type) {
  auto out = platform::run_to_completion({"ffprobe", "-v", "error", "-show_entries",
                                          "stream=codec_type", "-of", "csv=p=0", file.string()});
  if (!out || !out->status.success())
    throw std::runtime_error("ffprobe failed on " + file.string());
  int count = 0;
  std::istringstream lines(out->out);
  for (std::string line; std::getline(lines, line);) count += line == codec_type;
  return count;
}

double mean_volume_db(const std::filesystem::path& file, double start, double length) {
  auto out =
      platform::run_to_completion({"ffmpeg", "-hide_banner", "-nostats", "-nostdin", "-ss",
                                   std::to_string(start), "-t", std::to_string(length), "-i",
                                   file.string(), "-vn", "-af", "volumedetect", "-f", "null", "-"});
  if (!out || !out->status.success())
    throw std::runtime_error("volumedetect failed on " + file.string());
  auto at = out->err.find("mean_volume: ");
  if (at == std::string::npos) throw std::runtime_error("no sound measured in " + file.string());
  return std::stod(out->err.substr(at + 13));
}

}  // namespace morvale::testing
