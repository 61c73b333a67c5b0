// A real generation run through the dispatcher: the task answers the result, and the run's
// events reach the app in order, the completion last and equal to the answer.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "harness.hpp"
#include "support/fixtures.hpp"

namespace morvale::testing {
namespace {

namespace fs = std::filesystem;

// Splices a path into the config text through json::string_literal, so the raw-string fragments
// around it form valid JSON whatever the temp folder path is.
std::string quoted(const fs::path& p) {
  return json::string_literal(p.string());
}

// Each test works in its own TempDir, which holds the clips, the output folder and, in the stop
// test, the fake ffmpeg script.
class Generation : public DispatcherTest {
 protected:
  TempDir dir{"morvale-generate"};
};

TEST_F(Generation, AnswersTheResultAfterProgressEventsInOrder) {
  auto a = make_clip(dir / "a.mp4", {.duration_secs = 0.5});
  auto b = make_clip(dir / "b.mp4", {.duration_secs = 0.5});
  auto out = dir / "out";
  // Two sections, Hook with clips a and b and CTA with a alone, give 2 × 1 = 2 combinations. That
  // is why total_generated is 2 and two files appear. The asserted names show ad_{index}.mp4
  // filling {index} as a four-digit count starting at 1.
  std::string config = R"({"sections": [)"
                       R"({"id": "s1", "name": "Hook", "clips": [)"
                       R"({"path": )" +
                       quoted(a) +
                       R"(, "display_name": "a"},)"
                       R"({"path": )" +
                       quoted(b) +
                       R"(, "display_name": "b"}]},)"
                       R"({"id": "s2", "name": "CTA", "clips": [{"path": )" +
                       quoted(a) +
                       R"(, "display_name": "a"}]}],)"
                       R"( "output_dir": )" +
                       quoted(out) +
                       R"(, "naming_pattern": "ad_{index}.mp4",)"
                       R"( "target_width": 160, "target_height": 120, "scale_mode": "fit"})";
  state->cancel_flag->store(true);  // an earlier cancel does not cancel the next run
  // call_rendering waits for the answer under the tests' render limit, and value_of fails the test
  // if the answer is an error.
  auto result = value_of(call_rendering("generate_combinations", R"({"config": )" + config + "}"));
  EXPECT_EQ(result.find("total_generated")->as_unsigned(), 2u);
  EXPECT_EQ(result.find("failed_count")->as_unsigned(), 0u);
  EXPECT_FALSE(result.find("cancelled")->as_bool());
  EXPECT_TRUE(fs::exists(out / "ad_0001.mp4"));
  EXPECT_TRUE(fs::exists(out / "ad_0002.mp4"));

  // One progress event comes before the first combination and one after each combination. Two
  // combinations therefore give three progress events with current 0, 1, 2, each carrying total 2,
  // and the completion comes fourth.
  auto events = app.wait_for_events(4);
  ASSERT_EQ(events.size(), 4u);
  std::vector<std::uint64_t> currents;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].name, "generation-progress");
    auto progress = json::parse(events[i].payload);
    ASSERT_TRUE(progress.ok());
    EXPECT_EQ(progress->find("total")->as_unsigned(), 2u);
    currents.push_back(progress->find("current")->as_unsigned());
  }
  EXPECT_EQ(currents, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(events[3].name, "generation-complete");
  // The completion's payload must parse to exactly the value the task answered, so the app and the
  // caller see one result.
  EXPECT_EQ(json::parse(events[3].payload).value(), result);

  // Asked before the next run, the same config names the files this one wrote.
  EXPECT_EQ(call("find_existing_outputs", R"({"config": )" + config + "}").json,
            R"(["ad_0001.mp4","ad_0002.mp4"])");
}

// What the host does when its window closes: the run still rendering is cancelled, and the
// stop returns only once the run has ended and its renders are gone.
TEST_F(Generation, StoppingCancelsTheRunAndWaitsForItsEnd) {
  auto a = make_clip(dir / "a.mp4", {.audio = false, .duration_secs = 0.5});
  auto out = dir / "out";
  // The fake ffmpeg keeps its last argument (the output path) in last, creates that file empty,
  // then sleeps. The output folder fills at once, and the render keeps running until it is
  // stopped.
  state->ffmpeg_path =
      write_script(dir / "ffmpeg", "for a; do last=$a; done\n: > \"$last\"\nexec sleep 30\n");
  auto args = json::parse(R"({"config": {"sections": [{"id": "s1", "name": "Hook", "clips": [)"
                          R"({"path": )" +
                          quoted(a) + R"(, "display_name": "a"}]}], "output_dir": )" + quoted(out) +
                          R"(, "naming_pattern": "{index}", "target_width": 160,)"
                          R"( "target_height": 120, "scale_mode": "fit"}})");
  ASSERT_TRUE(args.ok()) << args.error();
  // This uses invoke rather than call, because call would block this thread until the answer, and
  // the answer comes only after the stop below.
  dispatcher.invoke(CommandCall{"generate_combinations", std::move(*args)},
                    log.responder("generate"));
  auto rendering = [&] { return fs::exists(out) && !fs::is_empty(out); };
  // Polls for the placeholder file for up to 6000 × 10 ms = 60 s, so the stop lands while the
  // render is running.
  for (int i = 0; i < 6000 && !rendering(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(rendering());

  // Once this returns, the checks below hold without any waiting: the cancel flag is set, the
  // completion event has been sent, no child process is left, and the empty placeholder output is
  // removed.
  dispatcher.stop_every_generation_run();
  EXPECT_TRUE(state->cancel_flag->load());
  ASSERT_FALSE(app.events().empty());
  EXPECT_EQ(app.events().back().name, "generation-complete");
  EXPECT_EQ(child_pids(), std::vector<int>{});
  EXPECT_TRUE(fs::is_empty(out));
  // The task still answers, and it reports the run as cancelled with nothing generated.
  auto result = value_of(log.wait("generate"));
  EXPECT_TRUE(result.find("cancelled")->as_bool());
  EXPECT_EQ(result.find("total_generated")->as_unsigned(), 0u);
}

TEST_F(Generation, RejectsAnEmptyPlanWithoutEvents) {
  // One section with no clips makes zero combinations, which gets an error answer before any
  // progress or completion event is sent.
  auto answer = call(
      "generate_combinations",
      R"({"config": {"sections": [{"id": "s1", "name": "Hook", "clips": []}], "output_dir": )" +
          quoted(dir / "out") +
          R"(, "naming_pattern": "{index}", "target_width": 160,)"
          R"( "target_height": 120, "scale_mode": "cover"}})");
  EXPECT_EQ(error_of(answer),
            "No combinations to generate. Ensure all sections have at least one clip.");
  EXPECT_TRUE(app.events().empty());
}

}  // namespace
}  // namespace morvale::testing
