// Which commands run at once and which as tasks: an asynchronous answer can come after the
// answers of calls made later, file commands keep their order, and every call is answered
// exactly once.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "harness.hpp"

namespace morvale::testing {
namespace {

TEST(DispatcherThreads, AnAsyncAnswerComesAfterLaterSyncAnswers) {
  TestApp app;
  auto state = std::make_shared<const AppState>(AppState{"ffmpeg", "ffprobe"});
  const auto gtk_thread = std::this_thread::get_id();
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // The task's state look-up waits for the test, so the task is surely still running while the
  // later calls are answered.
  Dispatcher dispatcher(app, [&]() -> std::shared_ptr<const AppState> {
    if (std::this_thread::get_id() != gtk_thread) gate.wait();
    return state;
  });
  AnswerLog log;
  dispatcher.invoke(CommandCall{"generate_combinations"}, log.responder("generate"));
  dispatcher.invoke(CommandCall{"cancel_generation"}, log.responder("cancel"));
  dispatcher.invoke(CommandCall{"get_temp_output_dir"}, log.responder("temp"));
  EXPECT_EQ(log.order(), (std::vector<std::string>{"cancel", "temp"}));
  release.set_value();
  EXPECT_EQ(error_of(log.wait("generate")),
            "invalid args `config` for command `generate_combinations`: command "
            "generate_combinations missing "
            "required key config");
  EXPECT_EQ(log.order(), (std::vector<std::string>{"cancel", "temp", "generate"}));
  EXPECT_TRUE(state->cancel_flag->load());
}

TEST(DispatcherThreads, SyncCommandsAnswerOnTheCallingThreadAndTasksOnWorkers) {
  TestApp app;
  auto state = std::make_shared<const AppState>(AppState{"ffmpeg", "ffprobe"});
  Dispatcher dispatcher(app, [&] { return state; });
  // Tool runs and file reads and writes may take seconds, so they never hold the calling thread.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"cancel_generation", false},
      {"get_temp_output_dir", false},
      {"get_thumbnail_dir", false},
      {"dismiss_notification", true},
      {"get_clip_info", true},
      {"get_audio_info", true},
      {"generate_thumbnail", true},
      {"get_ffmpeg_version", true},
      {"save_project", true},
      {"load_project", true},
      {"export_csv", true},
      {"read_onboarding_state", true},
      {"save_onboarding_state", true},
  };
  for (const auto& [name, on_worker] : cases) {
    std::promise<std::thread::id> answered_on;
    dispatcher.invoke(CommandCall{name}, [&answered_on](Answer) {
      answered_on.set_value(std::this_thread::get_id());
    });
    EXPECT_EQ(answered_on.get_future().get() != std::this_thread::get_id(), on_worker) << name;
  }
}

// The threads of this process by their ids.
std::set<std::string> own_threads() {
  std::set<std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(entry.path().filename().string());
  return ids;
}

// Whether the thread waits (for a lock, a condition or a future) rather than runs.
bool asleep(const std::string& thread) {
  std::ifstream in("/proc/self/task/" + thread + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto name_end = stat.rfind(')');
  return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'S';
}

TEST(DispatcherThreads, AFloodOfProbesLeavesWorkersForOtherTasks) {
  TestApp app;
  auto state = std::make_shared<const AppState>(AppState{"ffmpeg", "ffprobe"});
  const auto caller = std::this_thread::get_id();
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::mutex mutex;
  int held = 0, most_held = 0;
  const std::set<std::string> before = own_threads();
  // Every task's state look-up waits for the test, so the probes hold their workers until then.
  Dispatcher dispatcher(
      app,
      [&]() -> std::shared_ptr<const AppState> {
        if (std::this_thread::get_id() == caller) return state;
        {
          std::lock_guard lock(mutex);
          most_held = std::max(most_held, ++held);
        }
        gate.wait();
        std::lock_guard lock(mutex);
        --held;
        return state;
      },
      4);
  std::vector<std::string> workers;
  std::ranges::set_difference(own_threads(), before, std::back_inserter(workers));
  ASSERT_EQ(workers.size(), 4U) << "the dispatcher's workers are the threads it started";
  AnswerLog log;
  const std::vector<std::string> names = {"get_clip_info", "get_audio_info", "generate_thumbnail"};
  for (int i = 0; i < 300; ++i) {
    const std::string& name = names[i % names.size()];
    // A folder: each body refuses it before any tool starts or any folder is made.
    auto args =
        json::parse(name == "generate_thumbnail" ? R"({"videoPath": "/", "outputPath": "/t.jpg"})"
                                                 : R"({"path": "/"})");
    dispatcher.invoke(CommandCall{name, *args}, log.responder(std::to_string(i)));
  }
  dispatcher.invoke(CommandCall{"dismiss_notification"}, log.responder("dismiss"));
  // Bounds a hang only: with the probes in the same queue as everything else, all four workers
  // would wait at the gate and this answer would never come.
  EXPECT_EQ(error_of(log.wait("dismiss", std::chrono::seconds(30))),
            "invalid args `id` for command `dismiss_notification`: command dismiss_notification "
            "missing required key id");
  EXPECT_EQ(log.order(), std::vector<std::string>{"dismiss"})
      << "a probe answered before its tool run could start";
  // A second and a third worker take a probe too, however slowly they wake; the fourth never does.
  auto held_now = [&] {
    std::lock_guard lock(mutex);
    return held;
  };
  for (int i = 0; i < 600 && held_now() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Once every worker waits, at the gate or for a task it may take, none can still take a probe
  // with nothing new queued: a fourth would have been taken by then.
  const auto all_asleep = [&] { return std::ranges::all_of(workers, asleep); };
  for (int i = 0; i < 3000 && !all_asleep(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(all_asleep()) << "the workers never all came to wait";
  EXPECT_EQ(held_now(), 3);
  release.set_value();
  for (int i = 0; i < 300; ++i) {
    const std::string label = std::to_string(i);
    EXPECT_EQ(error_of(log.wait(label)),
              i % 3 == 2 ? "Failed to spawn ffmpeg for thumbnail: Is a directory (os error 21)"
                         : "Failed to run ffprobe: Is a directory (os error 21)");
    EXPECT_EQ(log.count(label), 1) << label;
  }
  EXPECT_EQ(most_held, 3) << "three of the four workers run probes at once";
}

// The page does not wait for one save before it asks for the next (the first-run flags are saved
// as they change), and loads a project it may have saved a moment before.
TEST(DispatcherThreads, FileCommandsRunOneAtATimeInTheOrderTheyWereCalled) {
  TestApp app;
  TempDir dir;
  const std::string project = (dir / "p.vcproj").string();
  AnswerLog log;
  {
    Dispatcher dispatcher(
        app, [] { return nullptr; }, 8);
    for (int i = 0; i < 30; ++i) {
      const std::string n = std::to_string(i);
      auto save = json::parse(R"({"path": )" + json::string_literal(project) +
                              R"(, "project": {"n": )" + n + "}}");
      auto load = json::parse(R"({"path": )" + json::string_literal(project) + "}");
      auto flags =
          json::parse(std::string(R"({"state": {"demo_generated": )") + (i % 2 ? "true" : "false") +
                      R"(, "add_section_tooltip_shown": )" + (i == 29 ? "true" : "false") + "}}");
      dispatcher.invoke(CommandCall{"save_project", *save}, log.responder("save" + n));
      dispatcher.invoke(CommandCall{"load_project", *load}, log.responder("load" + n));
      dispatcher.invoke(CommandCall{"save_onboarding_state", *flags}, log.responder("flags" + n));
    }
    // What a closing window waits for: every file command called so far, answered or not.
    dispatcher.finish_file_work(std::chrono::seconds(30));
    EXPECT_EQ(log.count("flags29"), 1);
    EXPECT_EQ(value_of(log.wait("load29")), *json::parse(R"({"n": 29})"));
  }
  std::vector<std::string> order;
  for (const auto& label : log.order()) {
    if (label.starts_with("save")) order.push_back(label);
  }
  EXPECT_EQ(order.size(), 30u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return std::stoi(a.substr(4)) < std::stoi(b.substr(4));
  })) << "saves answered out of order";
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(value_of(log.wait("load" + std::to_string(i))),
              *json::parse(R"({"n": )" + std::to_string(i) + "}"))
        << "the load after save " << i << " read another save";
  }
  Dispatcher reader(
      app, [] { return nullptr; }, 2);
  AnswerLog read;
  reader.invoke(CommandCall{"read_onboarding_state"}, read.responder("read"));
  const json::Value flags = value_of(read.wait("read"));
  EXPECT_EQ(json::to_compact(flags),
            R"({"add_section_tooltip_shown":true,"demo_generated":true,"demo_loaded":false,)"
            R"("own_project_started":false})")
      << "an earlier save of the flags landed after the last";
}

TEST(DispatcherThreads, ManyTasksAtOnceAreEachAnsweredOnce) {
  TestApp app;
  AnswerLog log;
  {
    Dispatcher dispatcher(
        app, [] { return nullptr; }, 3);
    for (int i = 0; i < 40; ++i) {
      dispatcher.invoke(CommandCall{"dismiss_notification"},
                        log.responder("d" + std::to_string(i)));
    }
  }  // the dispatcher lets every queued task finish before it goes
  for (int i = 0; i < 40; ++i) EXPECT_EQ(log.count("d" + std::to_string(i)), 1) << i;
}

}  // namespace
}  // namespace morvale::testing
