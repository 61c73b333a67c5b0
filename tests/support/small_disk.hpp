#pragma once
// A file system of 16 KiB of its own (tmpfs), mounted on a temp folder for the life of the object:
// writes into it soon find the disk full. Mounting needs root; ok() says whether it worked.

#include <filesystem>

#include "support/fixtures.hpp"

namespace morvale::testing {

class SmallDisk {
 public:
  SmallDisk();
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool ok() const { return ok_; }
  std::filesystem::path path() const { return dir_ / "disk"; }

 private:
  TempDir dir_;
  bool ok_ = false;
};

}  // namespace morvale::testing
