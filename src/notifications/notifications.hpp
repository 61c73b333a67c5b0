#pragma once
// Notifications from the maker's web service and the local dismissal store. Blocking (network
// and file I/O): the dispatcher runs both commands on worker threads. Every function here is
// safe from any thread; dismissals are serialised within the process, so two at once never
// lose an id, and the store is replaced whole, so a reader never sees half a file.
//
// Settings read from the environment (for tests and development; the program runs without):
//   MORVALE_NOTIFICATIONS_URL  base URL in place of the one fixed at build time
//   MORVALE_CA_FILE            PEM file of trusted roots in place of the system's
//   MORVALE_HTTP_TIMEOUT_MS    request timeout in milliseconds in place of 20 seconds

#include <filesystem>
#include <string>
#include <vector>

#include "app.hpp"
#include "model/records.hpp"
#include "model/result.hpp"
#include "platform/http.hpp"

namespace morvale {

// --- the two commands ---
Result<std::vector<AppNotification>> fetch_notifications(const AppHandle& app);
Status dismiss_notification(const AppHandle& app, const std::string& id);

// --- their building blocks ---

// A client for one request: 20-second timeout, user agent "Morvale/{version} (linux)", bodies
// of at most 1 MiB.
platform::HttpClient server_http_client();

// The service's base URL, without a trailing slash.
std::string notifications_base_url();

// "notifications.json" in the application data folder; fails with
// "failed to resolve app data dir" when that folder is unknown.
Result<std::filesystem::path> notifications_state_path(const AppHandle& app);

// Never fails: a missing, unreadable or malformed store reads as the empty state.
NotificationsState read_notifications_state(const AppHandle& app);

// Creates the folder when missing and replaces the store; the error is the system's text alone.
Status write_notifications_state(const AppHandle& app, const NotificationsState& state);

// Drops dismissed ids and strips every call to action whose link is not https.
std::vector<AppNotification> drop_dismissed_notifications(std::vector<AppNotification> list,
                                                          const NotificationsState& state);

}  // namespace morvale
