// Stand-ins (weak) for record readers and writers that have not landed yet; see bodies.cpp.

#include "model/records.hpp"

// A weak symbol: a strong definition of the same function anywhere in the link replaces each
// definition in this file.
#define MORVALE_PENDING __attribute__((weak))

namespace morvale {
namespace {
// The error names the reader, so the caller's message says which one is not available yet.
Error pending(std::string_view reader) { return fail(std::string(reader) + " is not available yet"); }
// The whole-document writers answer the JSON literal null.
std::string pending_json() { return "null"; }
}  // namespace

MORVALE_PENDING Result<std::vector<CombinationRecord>> combination_records_from_json(const json::Value&) {
  return pending("combination_records_from_json");
}
MORVALE_PENDING Result<GenerateConfig> generate_config_from_json(const json::Value&) {
  return pending("generate_config_from_json");
}
MORVALE_PENDING Result<OnboardingState> onboarding_state_from_json(const json::Value&) {
  return pending("onboarding_state_from_json");
}
MORVALE_PENDING std::string audio_info_to_json(const AudioInfo&) { return pending_json(); }
MORVALE_PENDING std::string clip_info_to_json(const ClipInfo&) { return pending_json(); }
MORVALE_PENDING std::string generate_result_to_json(const GenerateResult&) { return pending_json(); }
MORVALE_PENDING std::string onboarding_state_to_json(const OnboardingState&, json::Style) { return pending_json(); }
// Writes null where the object would go, so an enclosing document stays well-formed JSON.
MORVALE_PENDING void write_json(json::Writer& w, const AppNotification&) { w.null(); }
MORVALE_PENDING void write_json(json::Writer& w, const SystemFontFamily&) { w.null(); }

}  // namespace morvale
