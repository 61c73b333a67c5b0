// The tests' own limit on a real render: a render that never ends fails its test at once, with
// the message, and leaves no process behind, whether it can be cancelled or only killed.
#include "support/render_limit.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

#include "commands/generate/generate.hpp"
#include "ffmpeg/output_placement.hpp"
#include "ffmpeg/render_graph.hpp"
#include "ffmpeg/render_job.hpp"
#include "platform/process.hpp"
#include "support/fixtures.hpp"
#include "support/output_slot.hpp"
#include "support/test_app.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
constexpr std::nullopt_t none = std::nullopt;

// The real ffmpeg on a picture source without end, written to nowhere: it never finishes.
const std::vector<std::string> kEndless{
    "ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=30",
    "-f",     "null",     "-"};

std::string shell_line(const std::vector<std::string>& argv) {
  std::string line = "exec";
  for (const auto& a : argv) line += " '" + a + "'";
  return line + "\n";
}

TEST(RenderLimit, ARenderThatNeverEndsFailsAtTheLimitWithItsName) {
  TempDir dir;
  // A stand-in for ffmpeg that becomes the endless real one, for the render entry points.
  const fs::path endless_tool = testing::write_script(dir / "endless-ffmpeg", shell_line(kEndless));
  const fs::path clip = testing::make_clip(dir / "a.mp4", {.duration_secs = 0.5});
  const std::vector<ConcatSegment> one{{none, none, clip.string(), none, 0.5, true}};
  testing::TestApp app;
  AppState state{endless_tool, "ffprobe"};
  GenerateConfig config;
  config.sections = {Section{"s", "S", {Clip{clip.string(), "a", none, none, {}}}, {}}};
  config.output_dir = (dir / "run").string();
  config.naming_pattern = "{index}";
  config.target_width = 64;
  config.target_height = 64;

  struct Case {
    const char* what;
    std::atomic<bool>* cancel_flag;
    std::function<std::string()> render;  // what the render answered once it was stopped
  };
  // The render proper as a job does it, into a scratch file of the output's folder.
  fs::create_directories(dir / "out");
  auto render_into = [&](const char* name, std::shared_ptr<std::atomic<bool>> flag) {
    CombinationJobInputs job;
    job.output_path = dir / "out" / name;
    job.target_width = 64;
    job.target_height = 64;
    job.ffmpeg_path = endless_tool;
    job.ffprobe_path = "ffprobe";
    job.cancel_flag = std::move(flag);
    auto scratch = testing::render_scratch_of(job.output_path);
    if (!scratch) return scratch.error();
    return testing::error_of(concat_clips(job, one, scratch->file));
  };
  auto render_flag = std::make_shared<std::atomic<bool>>(false);
  const Case cases[] = {
      {"an endless lavfi source", nullptr,
       [&] {
         auto run = platform::run_to_completion(kEndless);
         return run ? "exit " + std::to_string(run->status.exited ? run->status.code : -1)
                    : run.error();
       }},
      {"a render that cannot be cancelled", nullptr,
       [&] { return render_into("a-out.mp4", nullptr); }},
      {"a render that can be cancelled", render_flag.get(),
       [&] { return render_into("b-out.mp4", render_flag); }},
      {"a whole run", state.cancel_flag.get(),
       [&] {
         auto result = generate_combinations(app, state, config);
         if (!result) return result.error();
         return result->errors.empty() ? std::string("(no error)") : result->errors.front();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string answered;
    EXPECT_NONFATAL_FAILURE(answered = testing::within_render_limit(c.what, c.render, c.cancel_flag,
                                                                    std::chrono::seconds(1)),
                            testing::render_limit_message(std::chrono::seconds(1), c.what));
    EXPECT_NE(answered, "(succeeded)");
    EXPECT_EQ(testing::child_pids(), std::vector<int>{});
    if (c.cancel_flag) {
      EXPECT_TRUE(c.cancel_flag->load());
    }
  }
  EXPECT_FALSE(fs::exists(dir / "out" / "a-out.mp4"));
  EXPECT_FALSE(fs::exists(dir / "out" / "b-out.mp4"));
  EXPECT_EQ(testing::names_in(dir / "out"), std::vector<std::string>{});
  EXPECT_EQ(testing::names_in(dir / "run"), std::vector<std::string>{});
}

}  // namespace
}  // namespace morvale
