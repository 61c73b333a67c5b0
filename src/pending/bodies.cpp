// Stand-ins for command bodies that have not landed yet. Each is a weak definition, so the real
// body overrides it as soon as it is linked in; until then the command answers a clear text
// instead of the program failing to link. This library is linked after the core library, so a
// body present in the core is always the one that is used. Delete a stand-in once its body exists.

#include "commands/fonts.hpp"
#include "commands/generate/generate.hpp"
#include "commands/media.hpp"
#include "commands/onboarding.hpp"
#include "commands/project.hpp"
#include "notifications/notifications.hpp"

#define MORVALE_PENDING __attribute__((weak))

namespace morvale {
namespace {
Error pending(std::string_view command) {
  return fail("Command " + std::string(command) + " is not available yet");
}
}  // namespace

MORVALE_PENDING std::filesystem::path resolve_binary_path(std::string_view name) {
  return std::filesystem::path(name);
}
MORVALE_PENDING Result<ClipInfo> get_clip_info(const AppState&, const std::string&) {
  return pending("get_clip_info");
}
MORVALE_PENDING Result<AudioInfo> probe_audio_info(const std::filesystem::path&, const std::string&) {
  return pending("get_audio_info");
}
MORVALE_PENDING Result<std::string> generate_thumbnail(const AppState&, const std::string&, const std::string&) {
  return pending("generate_thumbnail");
}
MORVALE_PENDING std::string get_ffmpeg_version(const AppState&) { return "unknown"; }

MORVALE_PENDING Result<std::vector<SystemFontFamily>> list_system_fonts() {
  return pending("list_system_fonts");
}

MORVALE_PENDING Result<GenerateResult> generate_combinations(AppHandle&, const AppState&, GenerateConfig) {
  return pending("generate_combinations");
}
MORVALE_PENDING void wait_for_generation_runs() {}

MORVALE_PENDING Result<json::Value> load_project(const std::string&) { return pending("load_project"); }
MORVALE_PENDING Status save_project(const std::string&, const json::Value&) { return pending("save_project"); }
MORVALE_PENDING Status export_csv(const std::vector<CombinationRecord>&, const std::string&) {
  return pending("export_csv");
}
MORVALE_PENDING Status open_in_finder(const std::string&) { return pending("open_in_finder"); }

MORVALE_PENDING OnboardingState read_onboarding_state(const AppHandle&) { return OnboardingState{}; }
MORVALE_PENDING Status save_onboarding_state(const AppHandle&, const OnboardingState&) {
  return pending("save_onboarding_state");
}
MORVALE_PENDING Result<std::string> get_demo_clip_path(const AppHandle&, const std::string&) {
  return pending("get_demo_clip_path");
}
MORVALE_PENDING Result<std::string> get_temp_output_dir() { return pending("get_temp_output_dir"); }

MORVALE_PENDING Result<std::vector<AppNotification>> fetch_notifications(const AppHandle&) {
  return pending("fetch_notifications");
}
MORVALE_PENDING Status dismiss_notification(const AppHandle&, const std::string&) {
  return pending("dismiss_notification");
}

}  // namespace morvale
