#pragma once
// What command bodies need of the running application, without depending on the window host.
// The host implements AppHandle over GTK; tests implement it over temp folders.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvale {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // The per-user application data folder ($XDG_DATA_HOME/com.tallowick.morvale); none when the
  // user's home cannot be found. Safe from any thread.
  virtual std::optional<std::filesystem::path> app_data_dir() const = 0;
  // The resource folder (the executable's folder, holding fonts/ and demo/); none when unknown.
  // Safe from any thread.
  virtual std::optional<std::filesystem::path> resource_dir() const = 0;
  // Broadcasts an event with a JSON payload to the page. Safe from any thread; events of one
  // caller arrive in the order they were emitted. A failure to deliver is ignored.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

// The managed application state: both tool paths never change after setup; the cancel flag is
// the one flag of the whole process (set by cancel_generation, cleared when a run starts).
struct AppState {
  std::filesystem::path ffmpeg_path;
  std::filesystem::path ffprobe_path;
  std::shared_ptr<std::atomic<bool>> cancel_flag = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace morvale
