/*
 * Tests how sections become combinations. Each section yields a list of SectionChoice values, read
 * here as clip variant, section variant and clip index. CombinationWalk steps through the product
 * of those lists one combination at a time, with the first section slowest. count_combinations
 * gives the product's size, or none when that size overflows 64 bits. A combination then becomes
 * named section-clip pairs through build_section_clip_pairs, and pick entries with trims and
 * overlay files through build_pick_entries.
 */
#include "commands/generate/combinations.hpp"

#include <gtest/gtest.h>

namespace morvale {
namespace {

using Choices = std::vector<SectionChoice>;
constexpr std::nullopt_t none = std::nullopt;

TextVariant variant(std::string name) {
  return TextVariant{"id-" + name, std::move(name), {}};
}

// Both trims are left unset, so pick entries carry no trim unless a test sets one on the config.
Clip clip(std::string display, std::vector<TextVariant> variants = {}) {
  return Clip{"/clips/" + display, display, std::nullopt, std::nullopt, std::move(variants)};
}

Section section(std::string name, std::vector<Clip> clips, std::vector<TextVariant> variants = {}) {
  return Section{"id-" + name, std::move(name), std::move(clips), std::move(variants)};
}

// The three sections of the worked naming example.
GenerateConfig worked_example() {
  GenerateConfig config;
  // Hook offers two clips, the first with one text variant; Body has one clip under two section
  // variants; CTA has one bare clip, so the product has 2 x 2 x 1 = 4 combinations.
  config.sections = {
      section("Hook", {clip("intro.mp4", {variant("Big Sale!")}), clip("b-roll.mov")}),
      section("Body", {clip("demo.mp4")}, {variant("Offer A"), variant("Offer B")}),
      section("CTA", {clip("end card.mp4")}),
  };
  config.output_dir = "/out";
  return config;
}

std::vector<Choices> choice_lists(const GenerateConfig& config) {
  std::vector<Choices> lists;
  for (const auto& s : config.sections)
    lists.push_back(section_choices(s, build_section_variant_choices(s)));
  return lists;
}

// Every combination of the walk, in its order.
std::vector<Combination> walk_all(const std::vector<Choices>& lists) {
  std::vector<Combination> out;
  // For an empty product done() holds at once, and nothing is collected.
  for (CombinationWalk walk(lists); !walk.done(); walk.next()) {
    // index() counts the combinations already passed, so it must equal the number collected so
    // far.
    EXPECT_EQ(walk.index(), out.size());
    out.push_back(walk.current());
  }
  return out;
}

// The product built list by list, as a run once held it whole: the order the walk keeps.
std::vector<Combination> product_built_whole(const std::vector<Choices>& lists) {
  // Starting from one empty combination makes zero lists give a single empty combination, and an
  // empty list leaves nothing.
  std::vector<Combination> current(1);
  for (const auto& list : lists) {
    std::vector<Combination> next;
    for (const auto& combination : current) {
      // The new list is the inner loop, so the last list varies fastest and the first slowest.
      for (const auto& choice : list) {
        next.push_back(combination);
        next.back().push_back(choice);
      }
    }
    current = std::move(next);
  }
  return current;
}

TEST(Combinations, WorkedExampleChoiceListsAndProduct) {
  auto lists = choice_lists(worked_example());
  ASSERT_EQ(lists.size(), 3u);
  // intro.mp4 is taken with its one variant (clip variant 0, clip 0), then b-roll.mov with none
  // (clip 1).
  EXPECT_EQ(lists[0], (Choices{{0, none, 0}, {none, none, 1}}));
  // The one Body clip is taken once under each section variant.
  EXPECT_EQ(lists[1], (Choices{{none, 0, 0}, {none, 1, 0}}));
  EXPECT_EQ(lists[2], (Choices{{none, none, 0}}));

  // Hook's choice changes every two combinations, while Body's changes every one.
  auto product = walk_all(lists);
  std::vector<Combination> expected = {
      {{0, none, 0}, {none, 0, 0}, {none, none, 0}},
      {{0, none, 0}, {none, 1, 0}, {none, none, 0}},
      {{none, none, 1}, {none, 0, 0}, {none, none, 0}},
      {{none, none, 1}, {none, 1, 0}, {none, none, 0}},
  };
  EXPECT_EQ(product, expected);
}

TEST(Combinations, SectionVariantSlowestThenClipThenClipVariant) {
  Section s = section("S", {clip("a.mp4", {variant("x"), variant("y")}), clip("b.mp4")},
                      {variant("p"), variant("q")});
  // There is one entry per section variant, at indexes 0 and 1.
  EXPECT_EQ(build_section_variant_choices(s), (std::vector<std::optional<std::size_t>>{0, 1}));
  // max(n,1) * sum(max(m_i,1)) = 2 * (2 + 1)
  EXPECT_EQ(section_choices(s, build_section_variant_choices(s)),
            (Choices{{0, 0, 0}, {1, 0, 0}, {none, 0, 1}, {0, 1, 0}, {1, 1, 0}, {none, 1, 1}}));
}

TEST(Combinations, NoVariantsGiveOneAbsentChoiceNotZero) {
  Section s = section("S", {clip("a.mp4")});
  // With no section variants the list holds a single absent entry, so the section still yields
  // choices.
  EXPECT_EQ(build_section_variant_choices(s), (std::vector<std::optional<std::size_t>>{none}));
  // Clip index 3 is carried through as given, and a clip without variants gives one choice with no
  // variant.
  EXPECT_EQ(clip_variant_choices(s.clips[0], 3, std::nullopt), (Choices{{none, none, 3}}));
}

TEST(Combinations, ProductEdges) {
  Choices two{{none, none, 0}, {none, none, 1}};
  // An empty list empties the product wherever it stands.
  EXPECT_TRUE(walk_all({two, {}, two}).empty());
  EXPECT_TRUE(walk_all({{}, two}).empty());
  EXPECT_TRUE(walk_all({two, {}}).empty());
  // Counting agrees with the walk: a zero factor makes the count 0.
  EXPECT_EQ(count_combinations({two, {}, two}), 0u);
  // No sections: one combination with no picks.
  EXPECT_EQ(walk_all({}), (std::vector<Combination>{{}}));
  EXPECT_EQ(count_combinations({}), 1u);
  // First section slowest.
  Choices three{{none, none, 0}, {none, none, 1}, {none, none, 2}};
  auto product = walk_all({two, three});
  ASSERT_EQ(product.size(), 6u);
  // Index 1 = 0 x 3 + 1, which is the first of two and the second of three.
  EXPECT_EQ(product[1], (Combination{two[0], three[1]}));
  // Index 3 = 1 x 3 + 0, which is the second of two and the first of three.
  EXPECT_EQ(product[3], (Combination{two[1], three[0]}));
}

// Lists of n choices each, the choices told apart by their clip index.
std::vector<Choices> lists_of(const std::vector<std::size_t>& lengths) {
  std::vector<Choices> lists;
  for (std::size_t n : lengths) {
    Choices list;
    // Only clip index c marks a choice, so equal combinations mean equal positions in the product.
    for (std::size_t c = 0; c < n; ++c) list.push_back({none, none, c});
    lists.push_back(list);
  }
  return lists;
}

TEST(Combinations, TheWalkKeepsTheOrderOfTheWholeProduct) {
  // The shapes include single lists, lists of length one, a zero-length list in the middle and
  // uneven lengths.
  for (const auto& lengths : std::vector<std::vector<std::size_t>>{
           {1}, {5}, {2, 3}, {3, 1, 2}, {1, 1, 1}, {4, 4, 4, 4}, {2, 0, 3}, {2, 3, 2, 1, 3}}) {
    auto lists = lists_of(lengths);
    auto whole = product_built_whole(lists);
    EXPECT_EQ(walk_all(lists), whole) << ::testing::PrintToString(lengths);
    EXPECT_EQ(count_combinations(lists), whole.size()) << ::testing::PrintToString(lengths);
  }
}

TEST(Combinations, ACountBeyondSixtyFourBitsIsNone) {
  // 300^8 = 6.6e19 overflows; 300^7 = 2.2e17 does not.
  EXPECT_EQ(count_combinations(lists_of(std::vector<std::size_t>(8, 300))), std::nullopt);
  // 300^7 is exactly 218,700,000,000,000,000, well under 2^64, which is about 1.8e19.
  EXPECT_EQ(count_combinations(lists_of(std::vector<std::size_t>(7, 300))),
            std::uint64_t{218'700'000'000'000'000});
  // A walk of a product too large to count still starts at once, at its first combination.
  auto lists = lists_of(std::vector<std::size_t>(12, 300));
  CombinationWalk walk(lists);
  // One step moves only the last section, the fastest, on to its second clip.
  walk.next();
  EXPECT_EQ(walk.current().back().clip, 1u);
  EXPECT_EQ(walk.current().front().clip, 0u);
}

TEST(Combinations, SectionWithoutClipsHasNoChoices) {
  Section s = section("Empty", {}, {variant("v")});
  // No clips means no choices even with a section variant, and that empties any product the
  // section is in.
  EXPECT_TRUE(section_choices(s, build_section_variant_choices(s)).empty());
}

TEST(Combinations, SectionClipPairsOfWorkedExample) {
  GenerateConfig config = worked_example();
  auto product = walk_all(choice_lists(config));
  std::vector<SectionClipPair> expected = {
      {"Hook", "intro.mp4", "/clips/intro.mp4", "Big Sale!", none},
      {"Body", "demo.mp4", "/clips/demo.mp4", none, "Offer A"},
      {"CTA", "end card.mp4", "/clips/end card.mp4", none, none},
  };
  // The first combination takes intro.mp4 with Big Sale!, Body under Offer A, and a bare CTA; the
  // names are read from the config through the indexes.
  EXPECT_EQ(build_section_clip_pairs(config, product[0]), expected);
}

TEST(Combinations, PairsDropOutOfRangeVariantIndexes) {
  GenerateConfig config = worked_example();
  // Clip variant 7 and section variant 9 lie past the one and two variants those sections hold.
  Combination c{{7, none, 0}, {none, 9, 0}, {none, none, 0}};
  auto pairs = build_section_clip_pairs(config, c);
  // An out-of-range index gives an absent name.
  EXPECT_EQ(pairs[0].variant_name, none);
  EXPECT_EQ(pairs[1].section_variant_name, none);
}

TEST(Combinations, PickEntriesCopyTrimsAndLookUpOverlays) {
  GenerateConfig config = worked_example();
  // The trims set on intro.mp4 must reach its pick entry unchanged.
  config.sections[0].clips[0].trim_start_secs = 1.5;
  config.sections[0].clips[0].trim_end_secs = 4.0;
  auto product = walk_all(choice_lists(config));

  OverlayMap overlays;
  // Keys pair a section index with a choice, and the value is that pick's overlay file.
  overlays[{0, SectionChoice{0, none, 0}}] = "s0_c0_v0_svx.ass";
  overlays[{1, SectionChoice{none, 1, 0}}] = "s1_c0_vx_sv1.ass";
  // Same choice under another section index must not match.
  overlays[{2, SectionChoice{none, 0, 0}}] = "wrong.ass";

  auto picks = build_pick_entries(config, overlays, product[0]);
  std::vector<PickClip> expected = {
      {1.5, 4.0, "/clips/intro.mp4", "s0_c0_v0_svx.ass"},
      {none, none, "/clips/demo.mp4", none},
      {none, none, "/clips/end card.mp4", none},
  };
  EXPECT_EQ(picks, expected);
  // product[1] takes Body under Offer B, which is the choice keyed for section 1.
  EXPECT_EQ(build_pick_entries(config, overlays, product[1])[1].overlay_file, "s1_c0_vx_sv1.ass");
  // With an empty map, no pick gets an overlay file.
  EXPECT_EQ(build_pick_entries(config, OverlayMap{}, product[0])[0].overlay_file, none);
}

}  // namespace
}  // namespace morvale
