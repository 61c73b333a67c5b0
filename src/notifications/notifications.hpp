#pragma once
// Notifications from the maker's web service and the local dismissal store. Blocking (network
// and file I/O): the dispatcher runs both commands on worker threads.

#include <string>
#include <vector>

#include "app.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

Result<std::vector<AppNotification>> fetch_notifications(const AppHandle& app);
Status dismiss_notification(const AppHandle& app, const std::string& id);

}  // namespace morvale
