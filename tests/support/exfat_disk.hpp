#pragma once
// A real exFAT file system (the one USB sticks carry), made in an image file with exfatprogs and
// mounted through FUSE with exfat-fuse on a loop device, for the life of the object. The kernel
// here has no exFAT driver of its own; where FUSE, loop devices or the tools are missing (or the
// tests do not run as root), nothing is mounted and unavailable() says why.

#include <filesystem>
#include <optional>
#include <string>

#include "support/fixtures.hpp"

namespace morvale::testing {

class ExfatDisk {
 public:
  ExfatDisk();
  ~ExfatDisk();
  ExfatDisk(const ExfatDisk&) = delete;
  ExfatDisk& operator=(const ExfatDisk&) = delete;

  // Why no disk is mounted; none once it is.
  const std::optional<std::string>& unavailable() const { return unavailable_; }
  // The mounted file system's root.
  std::filesystem::path path() const { return dir_ / "disk"; }

 private:
  // Runs the command; on failure records why and answers false.
  bool step(const std::vector<std::string>& argv, const std::string& what,
            std::string* out = nullptr);

  TempDir dir_;
  std::string loop_device_;
  bool mounted_ = false;
  std::optional<std::string> unavailable_;
};

}  // namespace morvale::testing
