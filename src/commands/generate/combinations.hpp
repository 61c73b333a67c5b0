#pragma once
// The combinations of a generation run: each section's list of picks, their product, and what
// the render and the record need of one combination. Pure computations over the configuration;
// nothing here touches a file. Safe from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ffmpeg/pick_clip.hpp"
#include "model/records.hpp"

namespace morvale {

// One pick within one section: indexes into the clip's and the section's text variants (absent:
// no overlay of that kind) and into the section's clips.
struct SectionChoice {
  std::optional<std::size_t> clip_variant;
  std::optional<std::size_t> section_variant;
  std::size_t clip = 0;
  friend bool operator==(const SectionChoice&, const SectionChoice&) = default;
};

// Exactly one pick per section, in section order.
using Combination = std::vector<SectionChoice>;

struct OverlayKeyHash {
  std::size_t operator()(const std::pair<std::size_t, SectionChoice>& key) const noexcept;
};

// (section index, pick) -> the pick's overlay script file name. Filled by the run before its
// first job, read-only afterwards.
using OverlayMap =
    std::unordered_map<std::pair<std::size_t, SectionChoice>, std::string, OverlayKeyHash>;

// 0..n-1 for a section with n text variants; one absent value for a section without.
std::vector<std::optional<std::size_t>> build_section_variant_choices(const Section& section);

// The choices of one clip under one section variant: one per clip variant, or one without.
std::vector<SectionChoice> clip_variant_choices(const Clip& clip, std::size_t clip_index,
                                                std::optional<std::size_t> section_variant);

// Section variant slowest, then the clip, then the clip variant. Empty for a section without clips.
std::vector<SectionChoice> section_choices(
    const Section& section, const std::vector<std::optional<std::size_t>>& section_variants);

// The size of the cartesian product: the product of the lists' lengths (1 for no lists), or none
// when it does not fit in 64 bits.
std::optional<std::uint64_t> count_combinations(
    const std::vector<std::vector<SectionChoice>>& choice_lists);

// The cartesian product walked one combination at a time, in product order: the first section
// slowest, the last fastest. Any empty list empties the product; no lists at all give one empty
// combination. Holds the current combination only, however large the product; the lists must
// outlive the walk.
class CombinationWalk {
 public:
  explicit CombinationWalk(const std::vector<std::vector<SectionChoice>>& choice_lists);

  bool done() const { return done_; }
  // The combination at index(); only while !done().
  const Combination& current() const { return current_; }
  std::uint64_t index() const { return index_; }
  void next();

 private:
  const std::vector<std::vector<SectionChoice>>& lists_;
  std::vector<std::size_t> positions_;  // per section, into its list
  Combination current_;
  std::uint64_t index_ = 0;
  bool done_ = false;
};

// The render inputs, one per pick in section order. The combination must fit the configuration.
std::vector<PickClip> build_pick_entries(const GenerateConfig& config, const OverlayMap& overlays,
                                         const Combination& combination);

// The record's entries, one per pick in section order; texts copied unchanged.
std::vector<SectionClipPair> build_section_clip_pairs(const GenerateConfig& config,
                                                      const Combination& combination);

}  // namespace morvale
