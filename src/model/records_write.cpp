// Record writers: every field, in declaration order, always present (none as null).

#include "model/records.hpp"

namespace morvale {
namespace {

using json::Writer;

// Hands the optional and a writer for its string to Writer::optional, so the key written just
// before is always followed by a value even when the field is empty.
void optional_string(Writer& w, const std::optional<std::string>& v) {
  w.optional(v, [&](const std::string& s) { w.string(s); });
}

// Same as optional_string, but for a number.
void optional_number(Writer& w, const std::optional<double>& v) {
  w.optional(v, [&](double d) { w.number(d); });
}

// Serialises one record into a fresh string with the writer's default style; each public *_to_json
// function below that takes no style goes through here.
template <class T>
std::string compact(const T& record) {
  std::string out;
  Writer w(out);
  write_json(w, record);
  return out;
}

// Like compact, but with a caller-chosen json::Style; only the two stored state records use it, so
// their files can be written in the pretty style.
template <class T>
std::string styled(const T& record, json::Style style) {
  std::string out;
  Writer w(out, style);
  write_json(w, record);
  return out;
}

}  // namespace

// The switch names every enumerator, so the return after it is reached only with a value outside
// them, such as one cast from an integer, which is then written as grotesk.
std::string_view to_name(OverlayFont v) {
  switch (v) {
    case OverlayFont::grotesk:
      return "grotesk";
    case OverlayFont::mono:
      return "mono";
    case OverlayFont::serif:
      return "serif";
    case OverlayFont::sans:
      return "sans";
    case OverlayFont::system:
      return "system";
  }
  return "grotesk";
}

// A value outside the three enumerators is written as center.
std::string_view to_name(OverlayAlign v) {
  switch (v) {
    case OverlayAlign::left:
      return "left";
    case OverlayAlign::center:
      return "center";
    case OverlayAlign::right:
      return "right";
  }
  return "center";
}

// Only cover is tested, so any other value, including one outside the enumeration, is written as
// fit.
std::string_view to_name(ScaleMode v) {
  return v == ScaleMode::cover ? "cover" : "fit";
}

// A value outside the three enumerators is written as loop.
std::string_view to_name(MusicBehavior v) {
  switch (v) {
    case MusicBehavior::loop:
      return "loop";
    case MusicBehavior::play_once:
      return "play_once";
    case MusicBehavior::trim:
      return "trim";
  }
  return "loop";
}

// Both variant names are optional and still always get their key, followed by whatever
// Writer::optional writes for an empty one.
void write_json(Writer& w, const SectionClipPair& r) {
  w.begin_object();
  w.key("section_name");
  w.string(r.section_name);
  w.key("clip_display_name");
  w.string(r.clip_display_name);
  w.key("clip_path");
  w.string(r.clip_path);
  w.key("variant_name");
  optional_string(w, r.variant_name);
  w.key("section_variant_name");
  optional_string(w, r.section_variant_name);
  w.end_object();
}

// Each section pair is written as a full object through the overload above, in the order held in
// sections; an empty list gives an empty array.
void write_json(Writer& w, const CombinationRecord& r) {
  w.begin_object();
  w.key("filename");
  w.string(r.filename);
  w.key("filepath");
  w.string(r.filepath);
  w.key("sections");
  w.begin_array();
  for (const auto& pair : r.sections) write_json(w, pair);
  w.end_array();
  w.key("total_duration_sec");
  optional_number(w, r.total_duration_sec);
  w.key("generated_at");
  optional_string(w, r.generated_at);
  w.end_object();
}

void write_json(Writer& w, const GenerationProgress& r) {
  w.begin_object();
  w.key("current");
  w.unsigned_integer(r.current);
  w.key("total");
  w.unsigned_integer(r.total);
  w.key("current_file");
  w.string(r.current_file);
  w.end_object();
}

// Records are written through the CombinationRecord overload, so each carries its nested sections;
// failed_count is written as stored, not recounted from errors.
void write_json(Writer& w, const GenerateResult& r) {
  w.begin_object();
  w.key("total_generated");
  w.unsigned_integer(r.total_generated);
  w.key("output_dir");
  w.string(r.output_dir);
  w.key("cancelled");
  w.boolean(r.cancelled);
  w.key("records");
  w.begin_array();
  for (const auto& record : r.records) write_json(w, record);
  w.end_array();
  w.key("failed_count");
  w.unsigned_integer(r.failed_count);
  w.key("errors");
  w.begin_array();
  for (const auto& e : r.errors) w.string(e);
  w.end_array();
  w.end_object();
}

// duration_secs and fps are written as doubles, and width and height as unsigned integers.
void write_json(Writer& w, const ClipInfo& r) {
  w.begin_object();
  w.key("path");
  w.string(r.path);
  w.key("duration_secs");
  w.number(r.duration_secs);
  w.key("width");
  w.unsigned_integer(r.width);
  w.key("height");
  w.unsigned_integer(r.height);
  w.key("fps");
  w.number(r.fps);
  w.key("codec");
  w.string(r.codec);
  w.key("has_audio");
  w.boolean(r.has_audio);
  w.end_object();
}

void write_json(Writer& w, const AudioInfo& r) {
  w.begin_object();
  w.key("path");
  w.string(r.path);
  w.key("duration_secs");
  w.number(r.duration_secs);
  w.key("codec");
  w.string(r.codec);
  w.key("sample_rate");
  w.unsigned_integer(r.sample_rate);
  w.key("channels");
  w.unsigned_integer(r.channels);
  w.end_object();
}

// files and weights are written as two independent arrays; nothing here checks that their lengths
// match.
void write_json(Writer& w, const SystemFontFamily& r) {
  w.begin_object();
  w.key("family");
  w.string(r.family);
  w.key("ass_family");
  w.string(r.ass_family);
  w.key("files");
  w.begin_array();
  for (const auto& f : r.files) w.string(f);
  w.end_array();
  w.key("weights");
  w.begin_array();
  for (auto weight : r.weights) w.unsigned_integer(weight);
  w.end_array();
  w.key("scale");
  w.number(r.scale);
  w.end_object();
}

// The three optional fields always appear, in the same way as in SectionClipPair.
void write_json(Writer& w, const AppNotification& r) {
  w.begin_object();
  w.key("id");
  w.string(r.id);
  w.key("title");
  w.string(r.title);
  w.key("body");
  w.string(r.body);
  w.key("kind");
  w.string(r.kind);
  w.key("display");
  w.string(r.display);
  w.key("cta_label");
  optional_string(w, r.cta_label);
  w.key("cta_url");
  optional_string(w, r.cta_url);
  w.key("date");
  optional_string(w, r.date);
  w.end_object();
}

// Only the dismissed ids are stored, in the order held.
void write_json(Writer& w, const NotificationsState& r) {
  w.begin_object();
  w.key("dismissed");
  w.begin_array();
  for (const auto& id : r.dismissed) w.string(id);
  w.end_array();
  w.end_object();
}

void write_json(Writer& w, const OnboardingState& r) {
  w.begin_object();
  w.key("demo_loaded");
  w.boolean(r.demo_loaded);
  w.key("demo_generated");
  w.boolean(r.demo_generated);
  w.key("own_project_started");
  w.boolean(r.own_project_started);
  w.key("add_section_tooltip_shown");
  w.boolean(r.add_section_tooltip_shown);
  w.end_object();
}

// Each wrapper serialises one record without a style argument; only the two state records below
// take one.
std::string section_clip_pair_to_json(const SectionClipPair& r) {
  return compact(r);
}
std::string combination_record_to_json(const CombinationRecord& r) {
  return compact(r);
}
std::string generation_progress_to_json(const GenerationProgress& r) {
  return compact(r);
}
std::string generate_result_to_json(const GenerateResult& r) {
  return compact(r);
}
std::string clip_info_to_json(const ClipInfo& r) {
  return compact(r);
}
std::string audio_info_to_json(const AudioInfo& r) {
  return compact(r);
}
std::string system_font_family_to_json(const SystemFontFamily& r) {
  return compact(r);
}
std::string app_notification_to_json(const AppNotification& r) {
  return compact(r);
}
// The style decides how the stored file is laid out, for example json::Style::pretty when the
// notification store is saved.
std::string notifications_state_to_json(const NotificationsState& r, json::Style style) {
  return styled(r, style);
}
std::string onboarding_state_to_json(const OnboardingState& r, json::Style style) {
  return styled(r, style);
}

}  // namespace morvale
