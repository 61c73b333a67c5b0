#pragma once
// The one application double of the tests: an AppHandle whose folders are chosen by the test and
// which records every event it is asked to emit, for the dispatcher and the command bodies
// without a window.
//
//   morvale::testing::TestApp app;                        // <dir>/data and <dir>/resources, made
//   empty morvale::testing::TestApp fresh{TestApp::first_start};  // app data not made yet
//   morvale::testing::TestApp given({.resources = folder});  // no app data folder
//   ... run a command ...
//   auto events = app.wait_for_events(3);  // [{name, payload}, ...] in emission order

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"
#include "support/fixtures.hpp"

namespace morvale::testing {

struct RecordedEvent {
  std::string name;
  std::string payload;
  friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
};

class TestApp : public AppHandle {
 public:
  // The folders the handle reports; none is made. An empty one is unknown.
  struct Folders {
    std::optional<std::filesystem::path> app_data;
    std::optional<std::filesystem::path> resources;
  };
  struct FirstStart {};
  static constexpr FirstStart first_start{};

  // App data in <dir>/data and resources in <dir>/resources, both made empty.
  TestApp();
  // As on a first start: app data in <dir>/data/com.tallowick.morvale and resources in
  // <dir>/resources, neither made.
  explicit TestApp(FirstStart);
  explicit TestApp(Folders folders);

  // The double's own temp folder, and the folders it was given (still answered after forget_*).
  const TempDir& dir() const { return dir_; }
  std::filesystem::path data_dir() const { return data_.value_or(std::filesystem::path()); }
  std::filesystem::path resources() const { return resources_.value_or(std::filesystem::path()); }
  // From now on the handle reports the folder as unknown.
  void forget_app_data_dir() { report_data_ = false; }
  void forget_resource_dir() { report_resources_ = false; }

  std::optional<std::filesystem::path> app_data_dir() const override;
  std::optional<std::filesystem::path> resource_dir() const override;
  void emit(std::string_view event, std::string payload) override;

  std::vector<RecordedEvent> events() const;
  // Waits (up to 60 s) until at least count events have been emitted and answers them all.
  std::vector<RecordedEvent> wait_for_events(std::size_t count) const;

  // Runs on the emitting thread right after each event is recorded, with the record held.
  std::function<void(const RecordedEvent&)> on_event;

 private:
  TempDir dir_{"morvale-app"};
  std::optional<std::filesystem::path> data_;
  std::optional<std::filesystem::path> resources_;
  bool report_data_ = true;
  bool report_resources_ = true;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

}  // namespace morvale::testing
