/*
 * Records emitted events under a mutex and wakes waiters through a condition variable, so a test
 * thread can wait for events produced on other threads.
 */
#include "support/recording_app.hpp"

#include <chrono>

namespace morvale::testing {

RecordingApp::RecordingApp() {
  std::filesystem::create_directories(data_dir());
  std::filesystem::create_directories(resources());
}

void RecordingApp::emit(std::string_view event, std::string payload_json) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(RecordedEvent{std::string(event), std::move(payload_json)});
  }
  // Notified after the lock is released, so woken waiters can take it at once.
  changed_.notify_all();
}

std::vector<RecordedEvent> RecordingApp::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<RecordedEvent> RecordingApp::wait_for_events(std::size_t count) const {
  std::unique_lock lock(mutex_);
  // Returns after 60 s even with fewer events, so callers must check the size of what they get.
  changed_.wait_for(lock, std::chrono::seconds(60), [&] { return events_.size() >= count; });
  return events_;
}

}  // namespace morvale::testing
