// Which commands run at once and which as tasks: an asynchronous answer can come after the
// answers of calls made later, and every call is answered exactly once.

#include <gtest/gtest.h>

#include <future>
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
            "invalid args `config` for command `generate_combinations`: command generate_combinations missing "
            "required key config");
  EXPECT_EQ(log.order(), (std::vector<std::string>{"cancel", "temp", "generate"}));
  EXPECT_TRUE(state->cancel_flag->load());
}

TEST(DispatcherThreads, SyncCommandsAnswerOnTheCallingThreadAndTasksOnWorkers) {
  TestApp app;
  auto state = std::make_shared<const AppState>(AppState{"ffmpeg", "ffprobe"});
  Dispatcher dispatcher(app, [&] { return state; });
  std::promise<std::thread::id> sync_thread, task_thread;
  dispatcher.invoke(CommandCall{"cancel_generation"}, [&](Answer) { sync_thread.set_value(std::this_thread::get_id()); });
  dispatcher.invoke(CommandCall{"dismiss_notification"}, [&](Answer) { task_thread.set_value(std::this_thread::get_id()); });
  EXPECT_EQ(sync_thread.get_future().get(), std::this_thread::get_id());
  EXPECT_NE(task_thread.get_future().get(), std::this_thread::get_id());
}

TEST(DispatcherThreads, ManyTasksAtOnceAreEachAnsweredOnce) {
  TestApp app;
  AnswerLog log;
  {
    Dispatcher dispatcher(app, [] { return nullptr; }, 3);
    for (int i = 0; i < 40; ++i) {
      dispatcher.invoke(CommandCall{"dismiss_notification"}, log.responder("d" + std::to_string(i)));
    }
  }  // the dispatcher lets every queued task finish before it goes
  for (int i = 0; i < 40; ++i) EXPECT_EQ(log.count("d" + std::to_string(i)), 1) << i;
}

}  // namespace
}  // namespace morvale::testing
