#include "commands/onboarding.hpp"

#include <memory>

#include "commands/folders.hpp"
#include "model/utf8.hpp"
#include "platform/dirs.hpp"
#include "platform/file_io.hpp"
#include "platform/state_file.hpp"

#ifndef MORVALE_DEMO_BUILD_DIR
#define MORVALE_DEMO_BUILD_DIR MORVALE_SOURCE_DIR
#endif

namespace morvale {
namespace {

// The resolver's own failure text: there is no folder to read from or write to.
constexpr const char* no_app_data_dir = "failed to get app data dir";

// The file holds four flags; one larger than this was not written by the program, and reading it
// whole would hold up the start, so it counts as unreadable.
constexpr std::size_t max_state_bytes = 1024 * 1024;

// The folder the build generates the demo clips into. An installed program finds them in its
// resource folder; this one serves programs run from the build tree (tests, benchmarks).
std::filesystem::path build_time_demo_dir() {
  return std::filesystem::path(MORVALE_DEMO_BUILD_DIR) / "demo";
}

std::filesystem::path chosen_demo_dir(const AppHandle& app) {
  if (auto resources = app.resource_dir()) {
    auto dir = *resources / "demo";
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return dir;
  }
  return build_time_demo_dir();
}

}  // namespace

Result<std::filesystem::path> onboarding_state_path(const AppHandle& app) {
  auto dir = app.app_data_dir();
  if (!dir) return fail(no_app_data_dir);
  return *dir / "onboarding.json";
}

OnboardingState read_onboarding_state(const AppHandle& app) {
  return platform::read_state_file<OnboardingState>(onboarding_state_path(app), max_state_bytes,
                                                    onboarding_state_from_json_text);
}

Status save_onboarding_state(const AppHandle& app, const OnboardingState& state) {
  auto dir = app.app_data_dir();
  if (!dir) return fail(std::string("Failed to create app data dir: ") + no_app_data_dir);
  // Checked level by level as the cache folders are: a data folder that leads into another
  // user's folder is refused, and nothing is written there.
  auto folder = platform::open_app_data_folder(*dir);
  if (!folder) return fail("Failed to create app data dir: " + folder.error());
  // Four booleans always serialise, so "Failed to serialize onboarding state" cannot happen.
  const std::string text = onboarding_state_to_json(state, json::Style::pretty);
  // Replaced whole, so an interrupted save never leaves a truncated file behind.
  if (auto st = platform::write_file_atomic(
          std::make_shared<const platform::OpenFolder>(std::move(folder).value()),
          "onboarding.json", text);
      !st) {
    return fail("Failed to write onboarding state: " + st.error());
  }
  return success();
}

Result<std::string> get_demo_clip_path(const AppHandle& app, const std::string& filename) {
  if (auto clean = platform::refuse_nul(filename); !clean)
    return fail("Failed to find demo clip: " + clean.error());
  const auto dir = chosen_demo_dir(app);
  // The page asks for clips by bare file name; anything that would step out of the demo folder
  // (a separator, "." or "..", an absolute path) names no demo clip.
  if (!is_plain_file_name(filename)) {
    return fail("Demo clip not found: " + utf8::lossy(dir.string() + "/" + filename));
  }
  const auto path = dir / filename;
  const std::string shown = utf8::lossy(path.string());
  if (!platform::exists(path)) return fail("Demo clip not found: " + shown);
  return shown;
}

Result<std::string> get_temp_output_dir() {
  // The user's own folder, not a fixed name in the shared temporary folder (commands/folders.hpp).
  auto dir = private_cache_folder("demo_output");
  if (!dir) return fail("Failed to create temp dir: " + dir.error());
  return utf8::lossy(dir->string());
}

}  // namespace morvale
