/*
 * Renders one subtitle frame through ffmpeg's ass filter while fontconfig is pointed at an empty
 * configuration, then checks the raw grey output and sums it. The NoSystemFonts guard must stay
 * alive for the whole ffmpeg run, because the child takes FONTCONFIG_FILE from the environment
 * when it starts.
 */
#include "support/burn_in.hpp"

#include <stdlib.h>

#include <stdexcept>

#include "platform/process.hpp"
#include "support/fixtures.hpp"
#include "support/render_limit.hpp"

namespace morvale::testing {

namespace {

// Points fontconfig at an empty configuration while it lives.
class NoSystemFonts {
 public:
  NoSystemFonts() {
    write_file(config_,
               "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
               "<fontconfig></fontconfig>\n");
    // setenv copies the value. The destructor unsets the variable rather than restoring any value
    // that was set before.
    setenv("FONTCONFIG_FILE", config_.c_str(), 1);
  }
  ~NoSystemFonts() { unsetenv("FONTCONFIG_FILE"); }
  NoSystemFonts(const NoSystemFonts&) = delete;
  NoSystemFonts& operator=(const NoSystemFonts&) = delete;

 private:
  TempDir dir_{"morvale-fontconfig"};
  std::filesystem::path config_ = dir_ / "empty-fonts.conf";
};

}  // namespace

std::string burn_in_frame(const std::filesystem::path& work_dir, const std::string& script_name,
                          int width, int height) {
  NoSystemFonts hidden;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  auto run = within_render_limit("the burn-in of " + script_name, [&] {
    return platform::run_to_completion(
        {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
         "color=c=black:s=" + size + ":d=1", "-vf", "ass=" + script_name + ":fontsdir=fonts",
         "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"},
        work_dir);
  });
  if (!run.ok()) throw std::runtime_error("ffmpeg did not start: " + run.error());
  // Any error output counts as failure even with exit status 0, since "-v error" limits stderr to
  // errors.
  if (!run->status.success() || !run->err.empty())
    throw std::runtime_error("ffmpeg burn-in failed:\n" + run->err);
  // With gray pixels one byte each, a 320x240 frame must be exactly 76800 bytes.
  if (run->out.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    throw std::runtime_error("ffmpeg burn-in gave " + std::to_string(run->out.size()) + " bytes");
  return run->out;
}

long long ink(const std::string& grey_frame) {
  long long sum = 0;
  // Widening through unsigned char makes bright pixels (128..255) add positively.
  for (char c : grey_frame) sum += static_cast<unsigned char>(c);
  return sum;
}

}  // namespace morvale::testing
