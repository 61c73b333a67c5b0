/*
 * Records emitted events under a mutex and wakes waiters, and reports the folders it was given
 * unless a forget_* call has switched reporting off.
 */
#include "support/test_app.hpp"

#include <chrono>

namespace morvale::testing {

TestApp::TestApp() : data_(dir_ / "data"), resources_(dir_ / "resources") {
  std::filesystem::create_directories(*data_);
  std::filesystem::create_directories(*resources_);
}

TestApp::TestApp(FirstStart)
    : data_(dir_ / "data/com.tallowick.morvale"), resources_(dir_ / "resources") {}

TestApp::TestApp(Folders folders)
    : data_(std::move(folders.app_data)), resources_(std::move(folders.resources)) {}

std::optional<std::filesystem::path> TestApp::app_data_dir() const {
  // Once forgotten, answers nullopt even though data_dir() still gives the path.
  return report_data_ ? data_ : std::nullopt;
}

std::optional<std::filesystem::path> TestApp::resource_dir() const {
  return report_resources_ ? resources_ : std::nullopt;
}

void TestApp::emit(std::string_view event, std::string payload) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(RecordedEvent{std::string(event), std::move(payload)});
    // on_event runs with mutex_ held, so calling events() or wait_for_events() from it would lock
    // mutex_ again.
    if (on_event) on_event(events_.back());
  }
  changed_.notify_all();
}

std::vector<RecordedEvent> TestApp::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<RecordedEvent> TestApp::wait_for_events(std::size_t count) const {
  std::unique_lock lock(mutex_);
  // On timeout it answers whatever has arrived, which may be fewer than count.
  changed_.wait_for(lock, std::chrono::seconds(60), [&] { return events_.size() >= count; });
  return events_;
}

}  // namespace morvale::testing
