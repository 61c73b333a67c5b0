/*
 * Builds each section's list of picks and walks their cartesian product. The variant indexes of a
 * section are expanded by clip and clip variant into one list per section, count_combinations
 * sizes the product of those lists, and CombinationWalk yields its combinations one at a time from
 * the same lists. For each combination, the clips are looked up by index in the configuration to
 * make the render inputs, with overlay file names found by section index and pick, and the
 * record's entries.
 */
#include "commands/generate/combinations.hpp"

#include <functional>

namespace morvale {

namespace {

// Folds value into seed using a fixed constant and shifts of seed, so the order in which fields
// are folded changes the result.
std::size_t mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Absent hashes to 0 and a present value to its hash plus 1, so absent and a present value whose
// hash is 0 fall apart.
std::size_t hash_optional(const std::optional<std::size_t>& v) {
  return v ? std::hash<std::size_t>{}(*v) + 1 : 0;
}

const TextVariant* variant_at(const std::vector<TextVariant>& variants,
                              std::optional<std::size_t> index) {
  // An absent or out-of-range index answers null, so the caller leaves the name unset instead of
  // throwing.
  if (!index || *index >= variants.size()) return nullptr;
  return &variants[*index];
}

}  // namespace

std::size_t OverlayKeyHash::operator()(
    const std::pair<std::size_t, SectionChoice>& key) const noexcept {
  // Every field the defaulted == compares is folded in, so equal keys always hash alike.
  std::size_t h = std::hash<std::size_t>{}(key.first);
  h = mix(h, hash_optional(key.second.clip_variant));
  h = mix(h, hash_optional(key.second.section_variant));
  return mix(h, std::hash<std::size_t>{}(key.second.clip));
}

std::vector<std::optional<std::size_t>> build_section_variant_choices(const Section& section) {
  std::vector<std::optional<std::size_t>> out;
  if (section.text_variants.empty()) {
    out.emplace_back(std::nullopt);
    return out;
  }
  for (std::size_t i = 0; i < section.text_variants.size(); ++i) out.emplace_back(i);
  return out;
}

std::vector<SectionChoice> clip_variant_choices(const Clip& clip, std::size_t clip_index,
                                                std::optional<std::size_t> section_variant) {
  std::vector<SectionChoice> out;
  if (clip.text_variants.empty()) {
    out.push_back({std::nullopt, section_variant, clip_index});
    return out;
  }
  for (std::size_t j = 0; j < clip.text_variants.size(); ++j)
    out.push_back({j, section_variant, clip_index});
  return out;
}

std::vector<SectionChoice> section_choices(
    const Section& section, const std::vector<std::optional<std::size_t>>& section_variants) {
  std::vector<SectionChoice> out;
  for (const auto& s : section_variants) {
    for (std::size_t c = 0; c < section.clips.size(); ++c) {
      for (const auto& choice : clip_variant_choices(section.clips[c], c, s)) out.push_back(choice);
    }
  }
  return out;
}

std::optional<std::uint64_t> count_combinations(
    const std::vector<std::vector<SectionChoice>>& choice_lists) {
  std::uint64_t count = 1;
  // Every list is checked for emptiness first, so an empty list answers 0 even when the other
  // lengths would overflow.
  for (const auto& list : choice_lists) {
    if (list.empty()) return 0;
  }
  for (const auto& list : choice_lists) {
    // For example lengths 2^32 and 2^32 overflow here and answer none.
    if (__builtin_mul_overflow(count, static_cast<std::uint64_t>(list.size()), &count))
      return std::nullopt;
  }
  return count;
}

CombinationWalk::CombinationWalk(const std::vector<std::vector<SectionChoice>>& choice_lists)
    : lists_(choice_lists), positions_(choice_lists.size(), 0) {
  for (const auto& list : lists_) {
    // The walk is done at once and current_ stays partial; with no lists the walk is not done and
    // current_ is the one empty combination.
    if (list.empty()) {
      done_ = true;
      return;
    }
    current_.push_back(list.front());
  }
}

// An odometer: the last section steps first, and a section that runs out starts over while the
// one before it steps.
void CombinationWalk::next() {
  if (done_) return;
  // Counted before stepping: for lengths 2 and 3 the sixth call wraps both sections, sets done and
  // leaves index() at 6, the product's size.
  ++index_;
  for (std::size_t s = lists_.size(); s-- > 0;) {
    if (++positions_[s] < lists_[s].size()) {
      current_[s] = lists_[s][positions_[s]];
      return;
    }
    positions_[s] = 0;
    current_[s] = lists_[s].front();
  }
  done_ = true;
}

std::vector<PickClip> build_pick_entries(const GenerateConfig& config, const OverlayMap& overlays,
                                         const Combination& combination) {
  std::vector<PickClip> out;
  out.reserve(combination.size());
  for (std::size_t i = 0; i < combination.size(); ++i) {
    // at() throws std::out_of_range when the combination does not fit the configuration.
    const Clip& clip = config.sections.at(i).clips.at(combination[i].clip);
    PickClip pick{clip.trim_start_secs, clip.trim_end_secs, clip.path, std::nullopt};
    // With no overlays prepared the lookup is skipped; a pick without an entry keeps no overlay
    // file.
    if (!overlays.empty()) {
      auto found = overlays.find({i, combination[i]});
      if (found != overlays.end()) pick.overlay_file = found->second;
    }
    out.push_back(std::move(pick));
  }
  return out;
}

std::vector<SectionClipPair> build_section_clip_pairs(const GenerateConfig& config,
                                                      const Combination& combination) {
  std::vector<SectionClipPair> out;
  out.reserve(combination.size());
  for (std::size_t i = 0; i < combination.size(); ++i) {
    const Section& section = config.sections.at(i);
    const Clip& clip = section.clips.at(combination[i].clip);
    SectionClipPair pair{section.name, clip.display_name, clip.path, std::nullopt, std::nullopt};
    // Each variant name stays absent when its index is absent or out of range.
    if (const auto* v = variant_at(clip.text_variants, combination[i].clip_variant))
      pair.variant_name = v->name;
    if (const auto* v = variant_at(section.text_variants, combination[i].section_variant)) {
      pair.section_variant_name = v->name;
    }
    out.push_back(std::move(pair));
  }
  return out;
}

}  // namespace morvale
