/*
 * Declares the value types the program exchanges and the free functions that read them from JSON
 * and write them back. GenerateConfig is the root of a tree: it holds sections, each section holds
 * clips, and both sections and clips hold text variants made of text layers. The field tables in
 * records_read.cpp decide which members a reader requires, so the default member initializers here
 * only matter for members a reader may leave out, or for values built in code. Every record except
 * GenerationProgress, GenerateResult and NotificationsReply compares with a defaulted `==`.
 */
#pragma once
// Every record the program exchanges, with its JSON readers and writers.
//
// Readers take a value (command arguments, already parsed, members in key order) or a text
// (files and server replies, read in document order with repeated keys detected); they yield the
// whole record or exactly one error text. Writers append the record in its JSON form and never
// fail. Field order is declaration order and is the order of the array form.
// Thread safety: records are plain values; every function here is safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.hpp"
#include "model/result.hpp"

namespace morvale {

// Readers turn a name's index in `EnumNames` into the enumerator with a cast. Each enumeration
// here must therefore keep its enumerators in the same order as its name list in records_read.cpp.
enum class OverlayFont { grotesk, mono, serif, sans, system };
enum class OverlayAlign { left, center, right };
enum class ScaleMode { fit, cover };
enum class MusicBehavior { loop, play_once, trim };

// The reader requires all five members, so `scale = 1.0` only applies to values built in code.
struct SystemFontFamily {
  std::string family;
  std::string ass_family;
  std::vector<std::string> files;
  std::vector<std::uint16_t> weights;
  double scale = 1.0;
  friend bool operator==(const SystemFontFamily&, const SystemFontFamily&) = default;
};

// The reader requires every member except `system_font`. The defaults (weight 400, centered,
// opacity 100) therefore only apply to layers built in code.
struct TextLayer {
  std::string id;
  std::string text;
  OverlayFont font = OverlayFont::grotesk;
  std::uint32_t weight = 400;
  OverlayAlign align = OverlayAlign::center;
  double size = 0;
  double x = 0;
  double y = 0;
  double rotation = 0;
  std::string color;
  double opacity = 100;
  double tracking = 0;
  bool shadow = false;
  bool stroke = false;
  bool box = false;
  // Empty when the key is absent or null. In the array form it may be left off the end, so a
  // 15-element array is accepted.
  std::optional<SystemFontFamily> system_font;
  friend bool operator==(const TextLayer&, const TextLayer&) = default;
};

struct TextVariant {
  std::string id;
  std::string name;
  std::vector<TextLayer> layers;
  friend bool operator==(const TextVariant&, const TextVariant&) = default;
};

// The trim members and `text_variants` may be absent. An absent `text_variants` leaves the vector
// empty.
struct Clip {
  std::string path;
  std::string display_name;
  // A JSON null reads as empty, as it does for every `std::optional` member.
  std::optional<double> trim_start_secs;
  std::optional<double> trim_end_secs;
  std::vector<TextVariant> text_variants;
  friend bool operator==(const Clip&, const Clip&) = default;
};

struct Section {
  std::string id;
  std::string name;
  std::vector<Clip> clips;
  std::vector<TextVariant> text_variants;
  friend bool operator==(const Section&, const Section&) = default;
};

// Only `music_path` may be absent or null in the object form. The volumes, fade and behavior are
// required.
struct AudioSettings {
  std::optional<std::string> music_path;
  std::uint32_t music_volume = 100;
  std::uint32_t original_volume = 100;
  bool fade_out = false;
  MusicBehavior music_behavior = MusicBehavior::loop;
  friend bool operator==(const AudioSettings&, const AudioSettings&) = default;
};

// `scale_mode` keeps `fit` when absent. `thumbnail_path` and `audio_settings` may be absent or
// null.
struct GenerateConfig {
  std::vector<Section> sections;
  std::string output_dir;
  std::string naming_pattern;
  // Both sizes are required by the reader, so 0 is never taken from a missing key.
  std::uint32_t target_width = 0;
  std::uint32_t target_height = 0;
  ScaleMode scale_mode = ScaleMode::fit;
  std::optional<std::string> thumbnail_path;
  std::optional<AudioSettings> audio_settings;
  friend bool operator==(const GenerateConfig&, const GenerateConfig&) = default;
};

struct SectionClipPair {
  std::string section_name;
  std::string clip_display_name;
  std::string clip_path;
  std::optional<std::string> variant_name;
  std::optional<std::string> section_variant_name;
  friend bool operator==(const SectionClipPair&, const SectionClipPair&) = default;
};

// `total_duration_sec` and `generated_at` may be absent or null. `sections` is required and may be
// an empty array.
struct CombinationRecord {
  std::string filename;
  std::string filepath;
  std::vector<SectionClipPair> sections;
  std::optional<double> total_duration_sec;
  std::optional<std::string> generated_at;
  friend bool operator==(const CombinationRecord&, const CombinationRecord&) = default;
};

// Only a writer is declared for this record, with no reader and no equality.
struct GenerationProgress {
  std::uint32_t current = 0;
  std::uint32_t total = 0;
  std::string current_file;
};

// Write-only like GenerationProgress. `records` and `errors` are written as JSON arrays.
struct GenerateResult {
  std::uint32_t total_generated = 0;
  std::string output_dir;
  bool cancelled = false;
  std::vector<CombinationRecord> records;
  std::uint32_t failed_count = 0;
  std::vector<std::string> errors;
};

// Only written. ClipInfo and AudioInfo have no reader declared here.
struct ClipInfo {
  std::string path;
  double duration_secs = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0;
  std::string codec;
  bool has_audio = false;
  friend bool operator==(const ClipInfo&, const ClipInfo&) = default;
};

struct AudioInfo {
  std::string path;
  double duration_secs = 0;
  std::string codec;
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;
  friend bool operator==(const AudioInfo&, const AudioInfo&) = default;
};

// Read only from text. When their keys are absent, `kind` and `display` keep "info" and "banner",
// and `body` stays empty. The three optional strings may also be cut off the end of an array form.
struct AppNotification {
  std::string id;
  std::string title;
  std::string body;
  std::string kind = "info";
  std::string display = "banner";
  std::optional<std::string> cta_label;
  std::optional<std::string> cta_url;
  std::optional<std::string> date;
  friend bool operator==(const AppNotification&, const AppNotification&) = default;
};

// An absent `notifications` key leaves the list empty. No writer is declared for this record.
struct NotificationsReply {
  std::vector<AppNotification> notifications;
};

// An absent `dismissed` key reads as an empty list.
struct NotificationsState {
  std::vector<std::string> dismissed;
  friend bool operator==(const NotificationsState&, const NotificationsState&) = default;
};

// Every flag may be absent, so `{}` reads as all false. It can be read from a value or from text.
struct OnboardingState {
  bool demo_loaded = false;
  bool demo_generated = false;
  bool own_project_started = false;
  bool add_section_tooltip_shown = false;
  friend bool operator==(const OnboardingState&, const OnboardingState&) = default;
};

// Lower-case JSON names of the enumerations ("play_once" included).
std::string_view to_name(OverlayFont v);
std::string_view to_name(OverlayAlign v);
std::string_view to_name(ScaleMode v);
std::string_view to_name(MusicBehavior v);

// --- readers from a value ---
Result<OverlayFont> overlay_font_from_json(const json::Value& v);
Result<OverlayAlign> overlay_align_from_json(const json::Value& v);
Result<ScaleMode> scale_mode_from_json(const json::Value& v);
Result<MusicBehavior> music_behavior_from_json(const json::Value& v);
// Reads the whole config tree in one pass. The first error found anywhere in the tree becomes the
// one error returned.
Result<GenerateConfig> generate_config_from_json(const json::Value& v);
Result<Section> section_from_json(const json::Value& v);
Result<Clip> clip_from_json(const json::Value& v);
Result<TextVariant> text_variant_from_json(const json::Value& v);
Result<TextLayer> text_layer_from_json(const json::Value& v);
Result<AudioSettings> audio_settings_from_json(const json::Value& v);
Result<SystemFontFamily> system_font_family_from_json(const json::Value& v);
Result<SectionClipPair> section_clip_pair_from_json(const json::Value& v);
Result<CombinationRecord> combination_record_from_json(const json::Value& v);
// The argument `records` of export_csv: a list of CombinationRecord.
Result<std::vector<CombinationRecord>> combination_records_from_json(const json::Value& v);
Result<OnboardingState> onboarding_state_from_json(const json::Value& v);

// --- readers from text (errors end with " at line {} column {}") ---
Result<AppNotification> app_notification_from_json(std::string_view text);
// The text must hold exactly one record followed only by white space.
Result<NotificationsReply> notifications_reply_from_json(std::string_view text);
Result<NotificationsState> notifications_state_from_json(std::string_view text);
Result<OnboardingState> onboarding_state_from_json_text(std::string_view text);

// --- writers ---
void write_json(json::Writer& w, const SectionClipPair& r);
void write_json(json::Writer& w, const CombinationRecord& r);
void write_json(json::Writer& w, const GenerationProgress& r);
void write_json(json::Writer& w, const GenerateResult& r);
void write_json(json::Writer& w, const ClipInfo& r);
void write_json(json::Writer& w, const AudioInfo& r);
void write_json(json::Writer& w, const SystemFontFamily& r);
void write_json(json::Writer& w, const AppNotification& r);
void write_json(json::Writer& w, const NotificationsState& r);
void write_json(json::Writer& w, const OnboardingState& r);

// Named writers of the record tables; compact unless a style is given.
std::string section_clip_pair_to_json(const SectionClipPair& r);
std::string combination_record_to_json(const CombinationRecord& r);
std::string generation_progress_to_json(const GenerationProgress& r);
std::string generate_result_to_json(const GenerateResult& r);
std::string clip_info_to_json(const ClipInfo& r);
std::string audio_info_to_json(const AudioInfo& r);
std::string system_font_family_to_json(const SystemFontFamily& r);
std::string app_notification_to_json(const AppNotification& r);
// This is the only writer that defaults to the pretty style.
std::string notifications_state_to_json(const NotificationsState& r,
                                        json::Style style = json::Style::pretty);
std::string onboarding_state_to_json(const OnboardingState& r,
                                     json::Style style = json::Style::compact);

// A list answer: a JSON array of compact records.
template <class T>
std::string list_to_json(const std::vector<T>& items) {
  // Needs a `write_json(json::Writer&, const T&)` overload for `T`. An empty vector yields an
  // array with no elements.
  std::string out;
  json::Writer w(out);
  w.begin_array();
  for (const auto& item : items) write_json(w, item);
  w.end_array();
  return out;
}

}  // namespace morvale
