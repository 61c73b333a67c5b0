// Whole generation runs as the page follows them: a progress event at the start and one per
// finished combination, then the completion event; records in completion order, and the counts
// rising in the order the events reach the page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "generate/run_fixture.hpp"
#include "support/media_checks.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;

TEST_F(GenerationRunTest, TwoByThreeRealRun) {
  auto a = testing::make_clip(dir_ / "a.mp4", {.duration_secs = 0.5}).string();
  auto b = testing::make_clip(dir_ / "b.mp4", {.audio = false, .duration_secs = 0.5}).string();
  GenerateConfig c = config({Section{"s1", "Hook", {clip(a), clip(b)}, {}},
                             Section{"s2", "CTA", {clip(a), clip(b), clip(a)}, {}}});
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();

  auto events = app_.events();
  ASSERT_EQ(events.size(), 8u);
  auto progress = progress_events(events);
  ASSERT_EQ(progress.size(), 7u);
  for (std::uint64_t i = 0; i < 7; ++i) {
    EXPECT_EQ(progress[i].current, i);
    EXPECT_EQ(progress[i].total, 6u);
  }
  EXPECT_EQ(progress[0].file, "");
  EXPECT_EQ(events.back().name, "generation-complete");
  EXPECT_EQ(events.back().payload, generate_result_to_json(*result));

  EXPECT_EQ(result->total_generated, 6u);
  EXPECT_EQ(result->failed_count, 0u);
  EXPECT_FALSE(result->cancelled);
  EXPECT_EQ(result->output_dir, c.output_dir);
  EXPECT_TRUE(result->errors.empty());
  ASSERT_EQ(result->records.size(), 6u);
  std::set<std::string> names;
  const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& r = result->records[i];
    EXPECT_EQ(r.filename, progress[i + 1].file);  // records in completion order
    EXPECT_EQ(r.filepath, (fs::path(c.output_dir) / r.filename).string());
    EXPECT_TRUE(fs::exists(r.filepath));
    ASSERT_TRUE(r.total_duration_sec.has_value());
    EXPECT_NEAR(*r.total_duration_sec, 1.0, 0.1);
    EXPECT_TRUE(std::regex_match(*r.generated_at, rfc3339)) << *r.generated_at;
    ASSERT_EQ(r.sections.size(), 2u);
    EXPECT_EQ(r.sections[0].section_name, "Hook");
    names.insert(r.filename);
  }
  EXPECT_EQ(names, (std::set<std::string>{"0001_Hook-a_CTA-a.mp4", "0002_Hook-a_CTA-b.mp4",
                                          "0003_Hook-a_CTA-a.mp4", "0004_Hook-b_CTA-a.mp4",
                                          "0005_Hook-b_CTA-b.mp4", "0006_Hook-b_CTA-a.mp4"}));
  EXPECT_EQ(testing::child_pids(), std::vector<int>{});
}

TEST_F(GenerationRunTest, RecordsFollowCompletionOrder) {
  // The first render holds on until the second one has been reported.
  const fs::path release = dir_ / "release";
  state_.ffmpeg_path = stand_in("ffmpeg-holds-x-until", {release.string()});
  app_.on_event = [&](const Event& e) {
    if (e.name == "generation-progress" && progress_of(e).file == "0002.mp4")
      testing::write_file(release, "");
  };
  GenerateConfig c =
      config({Section{"s", "S", {clip("/c/x.mp4"), clip("/c/y.mp4")}, {}}}, "{index}");
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->records.size(), 2u);
  EXPECT_EQ(result->records[0].filename, "0002.mp4");
  EXPECT_EQ(result->records[1].filename, "0001.mp4");
}

// Delivers the first job's report only after every other job has finished its length probe and
// had time to report too, so a report that slipped past it would arrive first. Events are kept
// in the order their delivery ends, which is the order the page sees them.
class SlowFirstReportApp : public TestApp {
 public:
  SlowFirstReportApp(fs::path resources, fs::path probe_log, std::size_t others)
      : TestApp({.app_data = std::nullopt, .resources = std::move(resources)}),
        probe_log_(std::move(probe_log)),
        others_(others) {}
  void emit(std::string_view event, std::string payload) override {
    bool first_report =
        event == "generation-progress" && payload.find("\"current\":1,") != std::string::npos;
    std::unique_lock lock(mutex_);
    ++emits_;
    arrived_.notify_all();
    if (first_report) {
      std::size_t seen = emits_;
      lock.unlock();
      for (int i = 0; i < 6000 && length_probes() < others_ + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      lock.lock();
      arrived_.wait_for(lock, std::chrono::seconds(1), [&] { return emits_ > seen; });
    }
    lock.unlock();
    TestApp::emit(event, std::move(payload));
  }

 private:
  std::size_t length_probes() const {
    std::size_t files = 0;
    for (const auto& [path, count] : lines_counted(probe_log_))
      files += path.find("/out/") != std::string::npos;
    return files;
  }

  fs::path probe_log_;
  std::size_t others_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::size_t emits_ = 0;
};

TEST_F(GenerationRunTest, ProgressRisesInEmissionOrderWhenAnEarlyJobReportsSlowly) {
  const fs::path log = dir_ / "length-probes.log";
  state_.ffmpeg_path = stand_in("ffmpeg-writes-empty");
  state_.ffprobe_path = stand_in("ffprobe-logs-and-fails", {log.string()});
  SlowFirstReportApp app(dir_ / "resources", log, 3);
  GenerateConfig c =
      config({Section{"s", "S", std::vector<Clip>(4, clip("/c/x.mp4")), {}}}, "{index}");
  auto result = run(c, app);
  ASSERT_TRUE(result.ok()) << result.error();
  std::vector<std::uint64_t> currents;
  for (const auto& p : progress_events(app.events())) currents.push_back(p.current);
  EXPECT_EQ(currents, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace morvale
