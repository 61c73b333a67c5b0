#pragma once
// An AppHandle over temp folders that records every event it is asked to emit, for tests of the
// dispatcher and the command bodies without a window.
//
//   morvale::testing::RecordingApp app;         // data in app.data_dir(), resources in app.resource_dir()
//   ... run a command ...
//   auto events = app.wait_for_events(3);       // [{name, payload_json}, ...] in emission order

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"
#include "support/fixtures.hpp"

namespace morvale::testing {

struct RecordedEvent {
  std::string name;
  std::string payload_json;
  friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
};

class RecordingApp : public AppHandle {
 public:
  RecordingApp();

  // The folders the handle reports; both exist (empty) at the start.
  std::filesystem::path data_dir() const { return dir_ / "data"; }
  std::filesystem::path resources() const { return dir_ / "resources"; }

  std::optional<std::filesystem::path> app_data_dir() const override { return data_dir(); }
  std::optional<std::filesystem::path> resource_dir() const override { return resources(); }
  void emit(std::string_view event, std::string payload_json) override;

  std::vector<RecordedEvent> events() const;
  // Waits (up to 60 s) until at least count events have been emitted and answers them all.
  std::vector<RecordedEvent> wait_for_events(std::size_t count) const;

 private:
  TempDir dir_{"morvale-app"};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

}  // namespace morvale::testing
