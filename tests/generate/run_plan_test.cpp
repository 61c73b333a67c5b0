// What a run plans before it starts: a count of combinations up to the run's bound, refused
// with one text above it however large, and the clips in the order the walk first needs them.
#include "commands/generate/run_plan.hpp"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "support/fixtures.hpp"

namespace morvale {
namespace {

constexpr std::nullopt_t none = std::nullopt;

Clip clip(std::string path, std::size_t variants = 0) {
  Clip c{std::move(path), "clip.mp4", none, none, {}};
  for (std::size_t v = 0; v < variants; ++v) c.text_variants.push_back({"v", "V", {}});
  return c;
}

// Sections of the given numbers of clips, every clip its own file.
GenerateConfig board(const std::vector<std::size_t>& clips_per_section) {
  GenerateConfig config;
  for (std::size_t s = 0; s < clips_per_section.size(); ++s) {
    Section section{"s" + std::to_string(s), "S", {}, {}};
    for (std::size_t c = 0; c < clips_per_section[s]; ++c)
      section.clips.push_back(clip("/c/" + std::to_string(s) + "-" + std::to_string(c) + ".mp4"));
    config.sections.push_back(std::move(section));
  }
  config.output_dir = "/out";
  config.naming_pattern = "{index}";
  config.target_width = 1080;
  config.target_height = 1920;
  return config;
}

std::string too_many(const std::string& count) {
  return "This project makes " + count +
         " combinations, and one run makes at most 100,000: remove clips or text variants to "
         "make fewer.";
}

TEST(RunPlan, CountsUpToTheBoundAndRefusesAboveItWithTheCount) {
  auto at_bound = plan_run(board({10, 10, 10, 10, 10}));
  ASSERT_TRUE(at_bound.ok()) << at_bound.error();
  EXPECT_EQ(at_bound->total, 100'000u);
  EXPECT_EQ(at_bound->choice_lists.size(), 5u);

  const struct {
    std::vector<std::size_t> clips;
    std::string error;
  } cases[] = {
      {{11, 9091}, too_many("100,001")},
      // 300 clips in 4 sections, as a board shows them.
      {{75, 75, 75, 75}, too_many("31,640,625")},
      {{4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, too_many("16,777,216")},
      // 300^12 does not fit in 64 bits.
      {std::vector<std::size_t>(12, 300), too_many("more than 18,446,744,073,709,551,615")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(testing::error_of(plan_run(board(c.clips))), c.error);
  }
}

TEST(RunPlan, TextVariantsCountTowardsTheBound) {
  GenerateConfig config = board({1, 1});
  config.sections[0].clips[0] = clip("/c/a.mp4", 400);
  config.sections[1].clips[0] = clip("/c/b.mp4", 300);
  EXPECT_EQ(testing::error_of(plan_run(config)), too_many("120,000"));
}

// Each clip with its trim once, in the order of its first combination, found by walking them all.
std::vector<PickClip> first_needs_by_walking(const GenerateConfig& config, const RunPlan& plan) {
  std::vector<PickClip> picks;
  std::set<std::tuple<std::string, std::optional<double>, std::optional<double>>> seen;
  for (CombinationWalk walk(plan.choice_lists); !walk.done(); walk.next()) {
    for (auto& pick : build_pick_entries(config, OverlayMap{}, walk.current())) {
      if (seen.emplace(pick.path, pick.trim_start_secs, pick.trim_end_secs).second)
        picks.push_back(std::move(pick));
    }
  }
  return picks;
}

TEST(RunPlan, ClipsComeInTheOrderTheCombinationsFirstNeedThem) {
  GenerateConfig shared = board({3, 2, 3});
  // One file in two sections, and twice in one section with another trim.
  shared.sections[2].clips[1].path = shared.sections[0].clips[2].path;
  shared.sections[1].clips[1] = shared.sections[1].clips[0];
  shared.sections[1].clips[1].trim_start_secs = 2.0;
  GenerateConfig variants = board({2, 2});
  variants.sections[0].clips[0] = clip("/c/v.mp4", 3);
  variants.sections[1].text_variants = {{"a", "A", {}}, {"b", "B", {}}};
  for (const GenerateConfig& config :
       {board({1}), board({4}), board({2, 3}), board({3, 1, 2, 2}), shared, variants}) {
    auto plan = plan_run(config);
    ASSERT_TRUE(plan.ok()) << plan.error();
    EXPECT_EQ(clips_in_order_of_need(config, *plan), first_needs_by_walking(config, *plan));
  }
}

}  // namespace
}  // namespace morvale
