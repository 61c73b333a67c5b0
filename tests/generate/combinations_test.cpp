#include "commands/generate/combinations.hpp"

#include <gtest/gtest.h>

namespace morvale {
namespace {

using Choices = std::vector<SectionChoice>;
constexpr std::nullopt_t none = std::nullopt;

TextVariant variant(std::string name) {
  return TextVariant{"id-" + name, std::move(name), {}};
}

Clip clip(std::string display, std::vector<TextVariant> variants = {}) {
  return Clip{"/clips/" + display, display, std::nullopt, std::nullopt, std::move(variants)};
}

Section section(std::string name, std::vector<Clip> clips, std::vector<TextVariant> variants = {}) {
  return Section{"id-" + name, std::move(name), std::move(clips), std::move(variants)};
}

// The three sections of the worked naming example.
GenerateConfig worked_example() {
  GenerateConfig config;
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

TEST(Combinations, WorkedExampleChoiceListsAndProduct) {
  auto lists = choice_lists(worked_example());
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0], (Choices{{0, none, 0}, {none, none, 1}}));
  EXPECT_EQ(lists[1], (Choices{{none, 0, 0}, {none, 1, 0}}));
  EXPECT_EQ(lists[2], (Choices{{none, none, 0}}));

  auto product = combine_sections(lists);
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
  EXPECT_EQ(build_section_variant_choices(s), (std::vector<std::optional<std::size_t>>{0, 1}));
  // max(n,1) * sum(max(m_i,1)) = 2 * (2 + 1)
  EXPECT_EQ(section_choices(s, build_section_variant_choices(s)),
            (Choices{{0, 0, 0}, {1, 0, 0}, {none, 0, 1}, {0, 1, 0}, {1, 1, 0}, {none, 1, 1}}));
}

TEST(Combinations, NoVariantsGiveOneAbsentChoiceNotZero) {
  Section s = section("S", {clip("a.mp4")});
  EXPECT_EQ(build_section_variant_choices(s), (std::vector<std::optional<std::size_t>>{none}));
  EXPECT_EQ(clip_variant_choices(s.clips[0], 3, std::nullopt), (Choices{{none, none, 3}}));
}

TEST(Combinations, ProductEdges) {
  Choices two{{none, none, 0}, {none, none, 1}};
  // An empty list empties the product wherever it stands.
  EXPECT_TRUE(combine_sections({two, {}, two}).empty());
  EXPECT_TRUE(combine_sections({{}, two}).empty());
  EXPECT_TRUE(combine_sections({two, {}}).empty());
  // No sections: one combination with no picks.
  EXPECT_EQ(combine_sections({}), (std::vector<Combination>{{}}));
  // First section slowest.
  Choices three{{none, none, 0}, {none, none, 1}, {none, none, 2}};
  auto product = combine_sections({two, three});
  ASSERT_EQ(product.size(), 6u);
  EXPECT_EQ(product[1], (Combination{two[0], three[1]}));
  EXPECT_EQ(product[3], (Combination{two[1], three[0]}));
}

TEST(Combinations, SectionWithoutClipsHasNoChoices) {
  Section s = section("Empty", {}, {variant("v")});
  EXPECT_TRUE(section_choices(s, build_section_variant_choices(s)).empty());
}

TEST(Combinations, SectionClipPairsOfWorkedExample) {
  GenerateConfig config = worked_example();
  auto product = combine_sections(choice_lists(config));
  std::vector<SectionClipPair> expected = {
      {"Hook", "intro.mp4", "/clips/intro.mp4", "Big Sale!", none},
      {"Body", "demo.mp4", "/clips/demo.mp4", none, "Offer A"},
      {"CTA", "end card.mp4", "/clips/end card.mp4", none, none},
  };
  EXPECT_EQ(build_section_clip_pairs(config, product[0]), expected);
}

TEST(Combinations, PairsDropOutOfRangeVariantIndexes) {
  GenerateConfig config = worked_example();
  Combination c{{7, none, 0}, {none, 9, 0}, {none, none, 0}};
  auto pairs = build_section_clip_pairs(config, c);
  EXPECT_EQ(pairs[0].variant_name, none);
  EXPECT_EQ(pairs[1].section_variant_name, none);
}

TEST(Combinations, PickEntriesCopyTrimsAndLookUpOverlays) {
  GenerateConfig config = worked_example();
  config.sections[0].clips[0].trim_start_secs = 1.5;
  config.sections[0].clips[0].trim_end_secs = 4.0;
  auto product = combine_sections(choice_lists(config));

  OverlayMap overlays;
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
  EXPECT_EQ(build_pick_entries(config, overlays, product[1])[1].overlay_file, "s1_c0_vx_sv1.ass");
  EXPECT_EQ(build_pick_entries(config, OverlayMap{}, product[0])[0].overlay_file, none);
}

}  // namespace
}  // namespace morvale
