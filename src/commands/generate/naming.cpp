#include "commands/generate/naming.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <filesystem>

#include "ffmpeg/containers.hpp"
#include "model/utf8.hpp"

namespace morvale {

namespace {

void replace_all(std::string& text, std::string_view token, std::string_view with) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, from)) {
    out.append(text, from, at - from);
    out.append(with);
    from = at + token.size();
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

std::string index_text(std::size_t running_index) {
  std::string digits = std::to_string(running_index + 1);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

bool is_drive_prefix(std::string_view name) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return name.size() >= 2 && letter(name[0]) && name[1] == ':';
}

// The last component of a path with '/' and '\' as separators, "." components skipped (they
// name no file); empty when there is none or it is "..".
std::string_view last_component(std::string_view name) {
  if (is_drive_prefix(name)) name.remove_prefix(2);
  std::string_view last;
  std::size_t from = 0;
  while (from <= name.size()) {
    std::size_t at = name.find_first_of("/\\", from);
    if (at == std::string_view::npos) at = name.size();
    std::string_view part = name.substr(from, at - from);
    if (!part.empty() && part != ".") last = part;
    from = at + 1;
  }
  return last == ".." ? std::string_view{} : last;
}

// Where the last component of an output name begins ('/' separates, as the output path reads
// it).
std::size_t last_component_start(std::string_view name) {
  std::size_t slash = name.find_last_of('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The extension of the name's last component, from its last '.', or empty when it has none.
std::string_view last_extension(std::string_view name) {
  std::size_t start = last_component_start(name);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < start) return {};
  return name.substr(dot);
}

// The stem cut to at most max_bytes, never inside a UTF-8 sequence.
std::string cut_to(std::string_view stem, std::size_t max_bytes) {
  if (stem.size() <= max_bytes) return std::string(stem);
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80) --end;
  return std::string(stem.substr(0, end));
}

// The folded form of one code point, appended as UTF-8: Unicode's full case folding (ICU).
void append_folded(std::string& out, char32_t c) {
  UChar in[U16_MAX_LENGTH];
  int32_t in_length = 0;
  UBool error = false;
  U16_APPEND(in, in_length, U16_MAX_LENGTH, static_cast<UChar32>(c), error);
  UChar folded[8];  // a full folding is at most three code points
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = u_strFoldCase(folded, 8, in, in_length, U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status) || error || length == 0) {
    utf8::append(out, c);
    return;
  }
  for (int32_t i = 0; i < length;) {
    UChar32 unit;
    U16_NEXT(folded, i, length, unit);
    utf8::append(out, static_cast<char32_t>(unit));
  }
}

struct PickVariants {
  const TextVariant* clip = nullptr;
  const TextVariant* section = nullptr;
};

PickVariants chosen_variants(const Section& section, const SectionChoice& choice) {
  PickVariants out;
  const Clip& clip = section.clips.at(choice.clip);
  if (choice.clip_variant && *choice.clip_variant < clip.text_variants.size()) {
    out.clip = &clip.text_variants[*choice.clip_variant];
  }
  if (choice.section_variant && *choice.section_variant < section.text_variants.size()) {
    out.section = &section.text_variants[*choice.section_variant];
  }
  return out;
}

}  // namespace

std::string sanitize_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_';
    if (keep) out.push_back(c);
  }
  return out.empty() ? std::string("Variant") : out;
}

std::string display_name_stem(std::string_view display_name) {
  std::string_view file = last_component(display_name);
  std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(file);
  return std::string(file.substr(0, dot));
}

std::vector<std::string> pick_name_parts(const GenerateConfig& config,
                                         const Combination& combination) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < combination.size(); ++i) {
    const Section& section = config.sections.at(i);
    const Clip& clip = section.clips.at(combination[i].clip);
    PickVariants chosen = chosen_variants(section, combination[i]);
    std::vector<std::string> parts{section.name, display_name_stem(clip.display_name)};
    if (chosen.clip) parts.push_back(sanitize_name(chosen.clip->name));
    if (chosen.section) parts.push_back(sanitize_name(chosen.section->name));
    out.push_back(join(parts, "-"));
  }
  return out;
}

std::vector<std::string> variant_names(const GenerateConfig& config,
                                       const Combination& combination) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < combination.size(); ++i) {
    PickVariants chosen = chosen_variants(config.sections.at(i), combination[i]);
    if (chosen.clip) out.push_back(sanitize_name(chosen.clip->name));
    if (chosen.section) out.push_back(sanitize_name(chosen.section->name));
  }
  return out;
}

std::string build_output_filename(const GenerateConfig& config, const Combination& combination,
                                  std::size_t running_index) {
  // Each token is replaced in the text left by the step before, so the order matters: a
  // "{variant}" brought in by a section name is still replaced, an "{index}" is not.
  std::string name = config.naming_pattern;
  if (name.find("{index}") != std::string::npos)
    replace_all(name, "{index}", index_text(running_index));
  if (name.find("{sections}") != std::string::npos) {
    replace_all(name, "{sections}", join(pick_name_parts(config, combination), "_"));
  }
  if (name.find("{variant}") != std::string::npos) {
    std::vector<std::string> variants = variant_names(config, combination);
    replace_all(name, "{variant}", variants.empty() ? std::string("raw") : join(variants, "_"));
  }
  if (!is_render_container(last_extension(name))) name += ".mp4";
  return name;
}

Result<std::string> join_output_path(const std::string& output_dir, const std::string& filename) {
  // Section names reach the file name unsanitised; a name that climbs out of the output folder
  // or replaces it must not decide where ffmpeg writes (and, on failure, deletes).
  if (filename.find('\0') != std::string::npos) {
    // Shown with U+FFFD in its place, as characters that cannot be shown are.
    std::string shown;
    for (char c : filename) shown += c == '\0' ? std::string("\xEF\xBF\xBD") : std::string(1, c);
    return fail("Failed to prepare output file " + shown + ": the name contains a NUL character");
  }
  std::filesystem::path name(filename);
  bool escapes = name.is_absolute() || name.has_root_path();
  for (const auto& part : name) escapes = escapes || part == "..";
  if (escapes) {
    return fail("Failed to prepare output file " + filename +
                ": the name leads outside the output folder");
  }
  return (std::filesystem::path(output_dir) / name).string();
}

std::string fold_case(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = 0;
    std::size_t length = utf8::decode(name, i, c);
    if (length == 0) {
      out.push_back(name[i++]);  // a byte of no well-formed sequence is kept as it is
      continue;
    }
    append_folded(out, c);
    i += length;
  }
  return out;
}

std::string RunFileNames::claim(const std::string& filename) {
  if (taken_.insert(fold_case(filename)).second) return filename;
  const std::size_t component = last_component_start(filename);
  const std::size_t dot =
      component + (filename.size() - component - last_extension(filename).size());
  const std::string_view stem = std::string_view(filename).substr(component, dot - component);
  const std::size_t rest = filename.size() - dot;
  for (std::size_t n = 2;; ++n) {
    const std::string suffix = "_" + std::to_string(n);
    // A name that fits the folder keeps fitting: the stem gives way to the suffix.
    std::string kept(stem);
    if (filename.size() - component <= kMaxFileNameBytes)
      kept = cut_to(stem, kMaxFileNameBytes - std::min(kMaxFileNameBytes, suffix.size() + rest));
    std::string candidate = filename.substr(0, component) + kept + suffix + filename.substr(dot);
    if (taken_.insert(fold_case(candidate)).second) return candidate;
  }
}

}  // namespace morvale
