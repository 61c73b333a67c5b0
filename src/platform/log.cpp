#include "platform/log.hpp"

#include <mutex>

#include <spdlog/spdlog.h>

namespace morvale::log {

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
  // spdlog's registry is thread-safe, but get-then-register is not atomic on its own.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (auto existing = spdlog::get(target)) return existing;
  auto created = std::make_shared<spdlog::logger>(target);
  created->set_level(spdlog::level::info);
  spdlog::register_logger(created);
  return created;
}

}  // namespace morvale::log
