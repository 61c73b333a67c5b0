/*
 * Inspects media files by running ffprobe and ffmpeg and parsing what they print. Stream
 * properties and counts come from ffprobe's standard output. Loudness and peak values are read
 * from ffmpeg's standard error, where the volumedetect and astats filters report them. Raw samples
 * and frame pixels are decoded to standard output by the shared decoded helper. Every function
 * throws std::runtime_error when the tool fails or prints no measurement.
 */
#include "support/media_checks.hpp"

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "platform/process.hpp"

namespace morvale::testing {

std::map<std::string, std::string> stream_entries(const std::filesystem::path& file,
                                                  const std::string& stream) {
  // default=nw=1 prints bare key=value lines with no section wrappers, one per stream property.
  auto out = platform::run_to_completion({"ffprobe", "-v", "error", "-select_streams", stream,
                                          "-show_entries", "stream", "-of", "default=nw=1",
                                          file.string()});
  if (!out || !out->status.success())
    throw std::runtime_error("ffprobe failed on " + file.string());
  std::map<std::string, std::string> entries;
  std::istringstream lines(out->out);
  // Splits at the first '=', so a value may itself contain '='; lines without one are skipped, and
  // for a repeated key emplace keeps the first value.
  for (std::string line; std::getline(lines, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) entries.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return entries;
}

int stream_count(const std::filesystem::path& file, const std::string& codec_type) {
  // csv=p=0 prints one codec_type per line, one line per stream of any kind.
  auto out = platform::run_to_completion({"ffprobe", "-v", "error", "-show_entries",
                                          "stream=codec_type", "-of", "csv=p=0", file.string()});
  if (!out || !out->status.success())
    throw std::runtime_error("ffprobe failed on " + file.string());
  int count = 0;
  std::istringstream lines(out->out);
  // The comparison adds 1 for each matching line and 0 otherwise.
  for (std::string line; std::getline(lines, line);) count += line == codec_type;
  return count;
}

namespace {

double volume_db(const std::filesystem::path& file, double start, double length,
                 const std::string& filters) {
  // -ss and -t before -i limit the input to the window, -vn drops the picture, and the null muxer
  // discards the output, so only the filter report on stderr remains; to_string writes start 1.5
  // as "1.500000".
  auto out = platform::run_to_completion({"ffmpeg", "-hide_banner", "-nostats", "-nostdin", "-ss",
                                          std::to_string(start), "-t", std::to_string(length), "-i",
                                          file.string(), "-vn", "-af", filters, "-f", "null", "-"});
  if (!out || !out->status.success())
    throw std::runtime_error("volumedetect failed on " + file.string());
  auto at = out->err.find("mean_volume: ");
  if (at == std::string::npos) throw std::runtime_error("no sound measured in " + file.string());
  // 13 is the length of "mean_volume: ", so stod starts at the number and stops at the " dB" that
  // follows.
  return std::stod(out->err.substr(at + 13));
}

std::string decoded(const std::filesystem::path& file, const std::vector<std::string>& how) {
  // "-v error" keeps stderr quiet; the caller's options follow the input and "-" sends the result
  // to stdout.
  std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-nostats", "-nostdin",
                                "-v",     "error",        "-i",       file.string()};
  argv.insert(argv.end(), how.begin(), how.end());
  argv.push_back("-");
  auto out = platform::run_to_completion(argv);
  if (!out || !out->status.success()) throw std::runtime_error("cannot decode " + file.string());
  return out->out;
}

}  // namespace

double mean_volume_db(const std::filesystem::path& file, double start, double length) {
  return volume_db(file, start, length, "volumedetect");
}

double band_volume_db(const std::filesystem::path& file, double start, double length, int hz) {
  // For hz 440 this is "bandpass=f=440:width_type=q:width=4", applied twice before volumedetect to
  // narrow the band further.
  std::string band = "bandpass=f=" + std::to_string(hz) + ":width_type=q:width=4";
  return volume_db(file, start, length, band + "," + band + ",volumedetect");
}

double peak_level_db(const std::filesystem::path& file) {
  auto out = platform::run_to_completion(
      {"ffmpeg", "-hide_banner", "-nostats", "-nostdin", "-i", file.string(), "-vn", "-af",
       "astats=measure_overall=Peak_level:measure_perchannel=none", "-f", "null", "-"});
  if (!out || !out->status.success()) throw std::runtime_error("astats failed on " + file.string());
  auto at = out->err.find("Peak level dB: ");
  if (at == std::string::npos) throw std::runtime_error("no peak measured in " + file.string());
  // 15 is the length of "Peak level dB: ".
  return std::stod(out->err.substr(at + 15));
}

std::vector<float> mono_samples(const std::filesystem::path& file) {
  std::string bytes = decoded(file, {"-vn", "-ac", "1", "-ar", "44100", "-f", "f32le"});
  // A trailing partial float, if any, is dropped; empty output gives an empty vector.
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

std::vector<FrameMark> frame_marks(const std::filesystem::path& file) {
  // Each frame shrunk to 8 x 2 grey cells: the top row is the eight bars, the bottom the mark.
  constexpr std::size_t kCells = 16;
  std::string bytes = decoded(file, {"-an", "-vf", "scale=8:2:flags=area,format=gray", "-f",
                                     "rawvideo", "-fps_mode", "passthrough"});
  std::vector<FrameMark> frames;
  // Each frame is exactly 16 grey bytes, row by row; an incomplete last frame is ignored.
  for (std::size_t at = 0; at + kCells <= bytes.size(); at += kCells) {
    auto cell = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]) > 128; };
    FrameMark mark;
    // Top-row cells are bits, leftmost lowest: bright cells 0 and 2 only give number 5.
    for (std::size_t bit = 0; bit < 8; ++bit) mark.number |= cell(bit) << bit;
    // Cells 8 and 15 are the bottom-left and bottom-right corners; both must be brighter than 128.
    mark.marked = cell(8) && cell(15);
    frames.push_back(mark);
  }
  return frames;
}

}  // namespace morvale::testing
