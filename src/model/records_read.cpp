// Record readers. Each record has one field table (name, presence, reader); the same table reads
// a record from a parsed value and straight from text, because the field readers are written
// once against the pull operations both sources offer.

#include <array>
#include <type_traits>

#include "model/record_source.hpp"
#include "model/records.hpp"

namespace morvale {
namespace {

using detail::Form;
using detail::TextSource;
using detail::ValueSource;

// How a field behaves when its key is absent and when an array form runs out before it.
enum class Presence { required, optional, may_end, with_default };

// Holds two reader pointers, one per source, both built by `field<M>` from the same member
// template. The `read` overloads pick the right pointer by the static type of the source.
template <class R>
struct Field {
  std::string_view name;
  Presence presence;
  Status (*from_value)(ValueSource&, R&);
  Status (*from_text)(TextSource&, R&);

  Status read(ValueSource& s, R& r) const { return from_value(s, r); }
  Status read(TextSource& s, R& r) const { return from_text(s, r); }
  // Only `may_end` and `with_default` fields may be missing when an array form runs out. An
  // `optional` field may be missing as an object key, but it must still have an element in an
  // array, even if only a null.
  bool may_be_left_out() const {
    return presence == Presence::may_end || presence == Presence::with_default;
  }
};

// Each specialization gives the `expected` text for errors and the field table. Table order is the
// element order of the array form.
template <class R>
struct Shape;  // expected ("struct Clip") and fields, in declaration order

template <class E>
struct EnumNames;
// A name's position in `names` is the enumerator value the reader casts to. Keep it aligned with
// the enum's declaration order.
template <>
struct EnumNames<OverlayFont> {
  static constexpr std::array<std::string_view, 5> names{"grotesk", "mono", "serif", "sans",
                                                         "system"};
};
template <>
struct EnumNames<OverlayAlign> {
  static constexpr std::array<std::string_view, 3> names{"left", "center", "right"};
};
template <>
struct EnumNames<ScaleMode> {
  static constexpr std::array<std::string_view, 2> names{"fit", "cover"};
};
template <>
struct EnumNames<MusicBehavior> {
  static constexpr std::array<std::string_view, 3> names{"loop", "play_once", "trim"};
};

// --- value rules by field type

template <class Src>
Status read_value(Src& s, std::string& out) {
  return s.string(out);
}
template <class Src>
Status read_value(Src& s, bool& out) {
  return s.boolean(out);
}
template <class Src>
Status read_value(Src& s, std::uint32_t& out) {
  return s.u32(out);
}
template <class Src>
Status read_value(Src& s, std::uint16_t& out) {
  return s.u16(out);
}
template <class Src>
Status read_value(Src& s, double& out) {
  return s.f64(out);
}

// The source reports which name matched as an index into `names`. That index is cast straight to
// the enumerator, so `out` is only written on success.
template <class Src, class E>
requires std::is_enum_v<E> Status read_value(Src& s, E& out) {
  std::size_t index = 0;
  if (auto st = s.enumeration(EnumNames<E>::names, index); !st) return st;
  out = static_cast<E>(index);
  return success();
}

// Declared ahead of their definitions so that nested types can call each other's overloads, such
// as optional of a record or vector of records.
template <class Src, class T>
Status read_value(Src& s, std::optional<T>& out);
template <class Src, class T>
Status read_value(Src& s, std::vector<T>& out);
template <class Src, class R>
requires(!std::is_enum_v<R>) Status read_value(Src& s, R& out);

// A null resets `out`. Anything else is read into a fresh `T` and moved in only on success, so a
// failed read leaves `out` unchanged.
template <class Src, class T>
Status read_value(Src& s, std::optional<T>& out) {
  auto is_null = s.null();
  if (!is_null) return std::move(is_null).take_error();
  if (*is_null) {
    out.reset();
    return success();
  }
  T value{};
  if (auto st = read_value(s, value); !st) return st;
  out = std::move(value);
  return success();
}

// Clears the previous contents, then reads each element in place into a newly appended default
// element until the source reports no more.
template <class Src, class T>
Status read_value(Src& s, std::vector<T>& out) {
  if (auto st = s.open_sequence(); !st) return st;
  out.clear();
  for (;;) {
    auto more = s.next_element();
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    if (auto st = read_value(s, out.emplace_back()); !st) return st;
  }
  return s.close_sequence();
}

// --- the two forms of a record

template <class R, class Src>
Status read_object_form(Src& s, R& out, std::optional<std::string>& own_error) {
  constexpr auto& fields = Shape<R>::fields;
  // `seen` is a 32-bit mask with one bit per field, which caps a table at 32 fields.
  static_assert(fields.size() <= 32);
  std::uint32_t seen = 0;
  std::string_view key;
  for (;;) {
    auto more = s.next_key(key);
    if (!more) return std::move(more).take_error();
    if (!*more) break;
    std::size_t i = 0;
    while (i < fields.size() && fields[i].name != key) ++i;
    // Keys that match no field are skipped rather than rejected.
    if (i == fields.size()) {
      if (auto st = s.skip_member(); !st) return st;
      continue;
    }
    // A repeated key stops reading members at once. The text goes to `close_record` through
    // `own_error`, and the function still returns success.
    if (seen & (1u << i)) {
      own_error = "duplicate field `" + std::string(fields[i].name) + "`";
      return success();
    }
    seen |= 1u << i;
    // The source must be positioned on the member's value before the field reader runs.
    if (auto st = s.enter_member(); !st) return st;
    if (auto st = fields[i].read(s, out); !st) return st;
  }
  // Only the first missing required field, in table order, is reported. Non-required fields that
  // were not seen keep whatever value `out` already had. For OnboardingState, `{}` has no keys and
  // no required fields, so no error is set.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!(seen & (1u << i)) && fields[i].presence == Presence::required) {
      own_error = "missing field `" + std::string(fields[i].name) + "`";
      break;
    }
  }
  return success();
}

// Builds the expected-length text, for example "struct Clip with 5 elements".
template <class R>
std::string array_text() {
  return std::string(Shape<R>::expected) + " with " + std::to_string(Shape<R>::fields.size()) +
         " elements";
}

// Elements map to fields by position. The loop reads at most `fields.size()` elements and leaves
// any extras to `skip_rest`.
template <class R, class Src>
Status read_array_form(Src& s, R& out, std::optional<std::string>& own_error) {
  constexpr auto& fields = Shape<R>::fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    auto more = s.next_element();
    if (!more) return std::move(more).take_error();
    if (*more) {
      if (auto st = fields[i].read(s, out); !st) return st;
      continue;
    }
    // The array ran out: what is left must all be allowed to be left out.
    for (std::size_t j = i; j < fields.size(); ++j) {
      if (!fields[j].may_be_left_out()) {
        own_error = "invalid length " + std::to_string(j) + ", expected " + array_text<R>();
        break;
      }
    }
    return success();
  }
  auto extra = s.skip_rest();
  if (!extra) return std::move(extra).take_error();
  // A seven-element Clip array leaves 2 extra elements and yields "invalid length 7, expected
  // fewer elements in array".
  if (*extra > 0) {
    own_error = "invalid length " + std::to_string(fields.size() + *extra) +
                ", expected fewer elements in array";
  }
  return success();
}

template <class Src, class R>
requires(!std::is_enum_v<R>) Status read_value(Src& s, R& out) {
  // `open_record` decides between the object and array form. Its `expected` text is used in the
  // source's type error.
  auto form = s.open_record(Shape<R>::expected);
  if (!form) return std::move(form).take_error();
  std::optional<std::string> own_error;
  Status st = *form == Form::object ? read_object_form(s, out, own_error)
                                    : read_array_form(s, out, own_error);
  if (!st) return st;
  // Always called, even with no own error, so that the closing bracket is consumed or checked. Any
  // record-level error is then reported through it.
  return s.close_record(*form, std::move(own_error));
}

// --- field tables

template <class>
struct MemberOf;
// Recovers the record type from a pointer-to-member type, so that `field<&Clip::path>` yields
// `Field<Clip>`.
template <class R, class T>
struct MemberOf<T R::*> {
  using Record = R;
};

// Reads straight into the member, picking the `read_value` overload by the member's declared type.
template <auto M, class Src>
Status read_member(Src& s, typename MemberOf<decltype(M)>::Record& r) {
  return read_value(s, r.*M);
}

// Instantiates the member reader once per source, so both sources read a field through the same
// rules.
template <auto M>
constexpr Field<typename MemberOf<decltype(M)>::Record> field(std::string_view name, Presence p) {
  return {name, p, &read_member<M, ValueSource>, &read_member<M, TextSource>};
}

// Short names so the tables below read as one line per field.
constexpr Presence required = Presence::required;
constexpr Presence optional = Presence::optional;
constexpr Presence may_end = Presence::may_end;
constexpr Presence with_default = Presence::with_default;

template <>
struct Shape<SystemFontFamily> {
  static constexpr std::string_view expected = "struct SystemFontFamily";
  static constexpr std::array fields{
      field<&SystemFontFamily::family>("family", required),
      field<&SystemFontFamily::ass_family>("ass_family", required),
      field<&SystemFontFamily::files>("files", required),
      field<&SystemFontFamily::weights>("weights", required),
      field<&SystemFontFamily::scale>("scale", required),
  };
};

template <>
struct Shape<TextLayer> {
  static constexpr std::string_view expected = "struct TextLayer";
  static constexpr std::array fields{
      field<&TextLayer::id>("id", required),
      field<&TextLayer::text>("text", required),
      field<&TextLayer::font>("font", required),
      field<&TextLayer::weight>("weight", required),
      field<&TextLayer::align>("align", required),
      field<&TextLayer::size>("size", required),
      field<&TextLayer::x>("x", required),
      field<&TextLayer::y>("y", required),
      field<&TextLayer::rotation>("rotation", required),
      field<&TextLayer::color>("color", required),
      field<&TextLayer::opacity>("opacity", required),
      field<&TextLayer::tracking>("tracking", required),
      field<&TextLayer::shadow>("shadow", required),
      field<&TextLayer::stroke>("stroke", required),
      field<&TextLayer::box>("box", required),
      field<&TextLayer::system_font>("system_font", may_end),
  };
};

template <>
struct Shape<TextVariant> {
  static constexpr std::string_view expected = "struct TextVariant";
  static constexpr std::array fields{
      field<&TextVariant::id>("id", required),
      field<&TextVariant::name>("name", required),
      field<&TextVariant::layers>("layers", required),
  };
};

template <>
struct Shape<Clip> {
  static constexpr std::string_view expected = "struct Clip";
  static constexpr std::array fields{
      field<&Clip::path>("path", required),
      field<&Clip::display_name>("display_name", required),
      field<&Clip::trim_start_secs>("trim_start_secs", may_end),
      field<&Clip::trim_end_secs>("trim_end_secs", may_end),
      field<&Clip::text_variants>("text_variants", with_default),
  };
};

template <>
struct Shape<Section> {
  static constexpr std::string_view expected = "struct Section";
  static constexpr std::array fields{
      field<&Section::id>("id", required),
      field<&Section::name>("name", required),
      field<&Section::clips>("clips", required),
      field<&Section::text_variants>("text_variants", with_default),
  };
};

// `music_path` is `optional`, not `may_end`, so an array form must include it. An empty array
// fails at index 0.
template <>
struct Shape<AudioSettings> {
  static constexpr std::string_view expected = "struct AudioSettings";
  static constexpr std::array fields{
      field<&AudioSettings::music_path>("music_path", optional),
      field<&AudioSettings::music_volume>("music_volume", required),
      field<&AudioSettings::original_volume>("original_volume", required),
      field<&AudioSettings::fade_out>("fade_out", required),
      field<&AudioSettings::music_behavior>("music_behavior", required),
  };
};

// `scale_mode` may be absent as an object key and then keeps `fit` from the default-constructed
// record.
template <>
struct Shape<GenerateConfig> {
  static constexpr std::string_view expected = "struct GenerateConfig";
  static constexpr std::array fields{
      field<&GenerateConfig::sections>("sections", required),
      field<&GenerateConfig::output_dir>("output_dir", required),
      field<&GenerateConfig::naming_pattern>("naming_pattern", required),
      field<&GenerateConfig::target_width>("target_width", required),
      field<&GenerateConfig::target_height>("target_height", required),
      field<&GenerateConfig::scale_mode>("scale_mode", with_default),
      field<&GenerateConfig::thumbnail_path>("thumbnail_path", optional),
      field<&GenerateConfig::audio_settings>("audio_settings", optional),
  };
};

template <>
struct Shape<SectionClipPair> {
  static constexpr std::string_view expected = "struct SectionClipPair";
  static constexpr std::array fields{
      field<&SectionClipPair::section_name>("section_name", required),
      field<&SectionClipPair::clip_display_name>("clip_display_name", required),
      field<&SectionClipPair::clip_path>("clip_path", required),
      field<&SectionClipPair::variant_name>("variant_name", may_end),
      field<&SectionClipPair::section_variant_name>("section_variant_name", may_end),
  };
};

template <>
struct Shape<CombinationRecord> {
  static constexpr std::string_view expected = "struct CombinationRecord";
  static constexpr std::array fields{
      field<&CombinationRecord::filename>("filename", required),
      field<&CombinationRecord::filepath>("filepath", required),
      field<&CombinationRecord::sections>("sections", required),
      field<&CombinationRecord::total_duration_sec>("total_duration_sec", optional),
      field<&CombinationRecord::generated_at>("generated_at", optional),
  };
};

// The defaults "info" and "banner" survive absent keys because the reader starts from a
// default-constructed record.
template <>
struct Shape<AppNotification> {
  static constexpr std::string_view expected = "struct AppNotification";
  static constexpr std::array fields{
      field<&AppNotification::id>("id", required),
      field<&AppNotification::title>("title", required),
      field<&AppNotification::body>("body", with_default),
      field<&AppNotification::kind>("kind", with_default),
      field<&AppNotification::display>("display", with_default),
      field<&AppNotification::cta_label>("cta_label", may_end),
      field<&AppNotification::cta_url>("cta_url", may_end),
      field<&AppNotification::date>("date", may_end),
  };
};

template <>
struct Shape<NotificationsReply> {
  static constexpr std::string_view expected = "struct NotificationsReply";
  static constexpr std::array fields{
      field<&NotificationsReply::notifications>("notifications", with_default),
  };
};

template <>
struct Shape<NotificationsState> {
  static constexpr std::string_view expected = "struct NotificationsState";
  static constexpr std::array fields{
      field<&NotificationsState::dismissed>("dismissed", with_default),
  };
};

// All four flags are `with_default`, so an empty object or an empty array reads as all false.
template <>
struct Shape<OnboardingState> {
  static constexpr std::string_view expected = "struct OnboardingState";
  static constexpr std::array fields{
      field<&OnboardingState::demo_loaded>("demo_loaded", with_default),
      field<&OnboardingState::demo_generated>("demo_generated", with_default),
      field<&OnboardingState::own_project_started>("own_project_started", with_default),
      field<&OnboardingState::add_section_tooltip_shown>("add_section_tooltip_shown", with_default),
  };
};

// --- entry points: the whole record or one text

template <class T>
Result<T> from_value(const json::Value& v) {
  // Starts from `T{}`, so fields that may be left out keep the record's default member values.
  ValueSource s(v);
  T out{};
  if (auto st = read_value(s, out); !st) return std::move(st).take_error();
  return out;
}

template <class T>
Result<T> from_text(std::string_view text) {
  TextSource s(text);
  T out{};
  if (auto st = read_value(s, out); !st) return std::move(st).take_error();
  // After the record, only white space may remain; anything else fails with a position.
  if (auto st = s.finish(); !st) return std::move(st).take_error();
  return out;
}

}  // namespace

// Each enumeration reader takes a bare string value. A name not in the list fails with the
// unknown-variant text.
Result<OverlayFont> overlay_font_from_json(const json::Value& v) {
  return from_value<OverlayFont>(v);
}
Result<OverlayAlign> overlay_align_from_json(const json::Value& v) {
  return from_value<OverlayAlign>(v);
}
Result<ScaleMode> scale_mode_from_json(const json::Value& v) {
  return from_value<ScaleMode>(v);
}
Result<MusicBehavior> music_behavior_from_json(const json::Value& v) {
  return from_value<MusicBehavior>(v);
}
Result<GenerateConfig> generate_config_from_json(const json::Value& v) {
  return from_value<GenerateConfig>(v);
}
Result<Section> section_from_json(const json::Value& v) {
  return from_value<Section>(v);
}
Result<Clip> clip_from_json(const json::Value& v) {
  return from_value<Clip>(v);
}
Result<TextVariant> text_variant_from_json(const json::Value& v) {
  return from_value<TextVariant>(v);
}
Result<TextLayer> text_layer_from_json(const json::Value& v) {
  return from_value<TextLayer>(v);
}
Result<AudioSettings> audio_settings_from_json(const json::Value& v) {
  return from_value<AudioSettings>(v);
}
Result<SystemFontFamily> system_font_family_from_json(const json::Value& v) {
  return from_value<SystemFontFamily>(v);
}
Result<SectionClipPair> section_clip_pair_from_json(const json::Value& v) {
  return from_value<SectionClipPair>(v);
}
Result<CombinationRecord> combination_record_from_json(const json::Value& v) {
  return from_value<CombinationRecord>(v);
}
// Reads a JSON array. Each element is a CombinationRecord in either the object or the array form.
Result<std::vector<CombinationRecord>> combination_records_from_json(const json::Value& v) {
  return from_value<std::vector<CombinationRecord>>(v);
}
Result<OnboardingState> onboarding_state_from_json(const json::Value& v) {
  return from_value<OnboardingState>(v);
}

// Text readers parse straight from the bytes, with no `json::Value` built first.
Result<AppNotification> app_notification_from_json(std::string_view text) {
  return from_text<AppNotification>(text);
}
Result<NotificationsReply> notifications_reply_from_json(std::string_view text) {
  return from_text<NotificationsReply>(text);
}
Result<NotificationsState> notifications_state_from_json(std::string_view text) {
  return from_text<NotificationsState>(text);
}
Result<OnboardingState> onboarding_state_from_json_text(std::string_view text) {
  return from_text<OnboardingState>(text);
}

}  // namespace morvale
