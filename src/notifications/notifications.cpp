#include "notifications/notifications.hpp"

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>

#include "platform/dirs.hpp"
#include "platform/file_io.hpp"
#include "platform/state_file.hpp"

#ifndef MORVALE_NOTIFICATIONS_URL
#error "MORVALE_NOTIFICATIONS_URL is set by cmake/http.cmake"
#endif

namespace morvale {
namespace {

constexpr std::size_t max_dismissed = 200;
constexpr std::chrono::milliseconds request_timeout{20000};
// A list of notifications is a few kilobytes; anything far beyond is not one.
constexpr std::size_t max_reply_bytes = 1024 * 1024;
constexpr const char* no_app_data_dir = "failed to resolve app data dir";
// 200 ids take a few kilobytes; a larger store was not written by the program, and reading it
// whole on every fetch and dismissal would cost seconds: it counts as unreadable.
constexpr std::size_t max_store_bytes = 1024 * 1024;

// One dismissal at a time: each reads, changes and rewrites the whole store.
std::mutex& store_mutex() {
  static std::mutex m;
  return m;
}

std::chrono::milliseconds configured_timeout() {
  auto text = platform::env_var("MORVALE_HTTP_TIMEOUT_MS");
  if (!text) return request_timeout;
  long long ms = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), ms);
  if (ec != std::errc() || end != text->data() + text->size() || ms <= 0) return request_timeout;
  return std::chrono::milliseconds(ms);
}

std::string status_text(int status) {
  return "HTTP " + std::to_string(status) + " " +
         platform::reason_phrase(status).value_or("<unknown status code>");
}

}  // namespace

platform::HttpClient server_http_client() {
  platform::HttpSettings settings;
  settings.timeout = configured_timeout();
  settings.user_agent = std::string("Morvale/") + MORVALE_VERSION + " (linux)";
  if (auto ca = platform::env_var("MORVALE_CA_FILE")) settings.ca_file = *ca;
  settings.max_body_bytes = max_reply_bytes;
  return platform::HttpClient(std::move(settings));
}

std::string notifications_base_url() {
  std::string url =
      platform::env_var("MORVALE_NOTIFICATIONS_URL").value_or(MORVALE_NOTIFICATIONS_URL);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

Result<std::filesystem::path> notifications_state_path(const AppHandle& app) {
  auto dir = app.app_data_dir();
  if (!dir) return fail(no_app_data_dir);
  return *dir / "notifications.json";
}

NotificationsState read_notifications_state(const AppHandle& app) {
  return platform::read_state_file<NotificationsState>(
      notifications_state_path(app), max_store_bytes, notifications_state_from_json);
}

Status write_notifications_state(const AppHandle& app, const NotificationsState& state) {
  auto dir = app.app_data_dir();
  if (!dir) return fail(no_app_data_dir);
  // Checked level by level as the onboarding file's folder is: a data folder that leads into
  // another user's folder is refused, and nothing is written there.
  auto folder = platform::open_app_data_folder(*dir);
  if (!folder) return std::move(folder).take_error();
  // Replaced whole: a fetch reading at the same moment sees the old store or the new one.
  return platform::write_file_atomic(
      std::make_shared<const platform::OpenFolder>(std::move(folder).value()), "notifications.json",
      notifications_state_to_json(state, json::Style::pretty));
}

std::vector<AppNotification> drop_dismissed_notifications(std::vector<AppNotification> list,
                                                          const NotificationsState& state) {
  const auto& dismissed = state.dismissed;
  std::erase_if(list, [&](const AppNotification& n) {
    return std::find(dismissed.begin(), dismissed.end(), n.id) != dismissed.end();
  });
  for (auto& n : list) {
    // Only a secure link may become a button; the label goes with the link it belongs to.
    if (!n.cta_url || !n.cta_url->starts_with("https://")) {
      n.cta_url.reset();
      n.cta_label.reset();
    }
  }
  return list;
}

Result<std::vector<AppNotification>> fetch_notifications(const AppHandle& app) {
  const platform::HttpClient client = server_http_client();
  auto response = client.get(notifications_base_url() + "/api/notifications",
                             {{"app_version", MORVALE_VERSION}, {"platform", "linux"}});
  if (!response) return fail("network error: " + response.error());
  if (response->status < 200 || response->status > 299) return fail(status_text(response->status));
  if (response->body_error) return fail("unreadable reply: " + *response->body_error);
  auto reply = notifications_reply_from_json(response->body);
  if (!reply) return fail("unreadable reply: " + reply.error());
  return drop_dismissed_notifications(std::move(reply->notifications),
                                      read_notifications_state(app));
}

Status dismiss_notification(const AppHandle& app, const std::string& id) {
  std::lock_guard lock(store_mutex());
  NotificationsState state = read_notifications_state(app);
  auto& ids = state.dismissed;
  if (std::find(ids.begin(), ids.end(), id) != ids.end()) return success();
  ids.push_back(id);
  if (ids.size() > max_dismissed) ids.erase(ids.begin(), ids.end() - max_dismissed);
  Status written = write_notifications_state(app, state);
  if (written) return written;
  // The page logs this text: it says what could not be done before the system's cause.
  auto path = notifications_state_path(app);
  return fail("Failed to save the dismissed notification in " +
              (path ? path->string() : std::string("the application data folder")) + ": " +
              written.error());
}

}  // namespace morvale
