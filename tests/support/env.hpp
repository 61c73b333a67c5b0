#pragma once
// Sets (or, with none, unsets) an environment variable for the life of the object and restores
// the old value after. Tests run one at a time per process, so nothing reads it concurrently.

#include <optional>
#include <string>

namespace morvale::testing {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace morvale::testing
