/*
 * Mounts a 16 KiB tmpfs on the temp folder at construction and unmounts it at destruction.
 */
#include "support/small_disk.hpp"

#include "platform/process.hpp"

namespace morvale::testing {

SmallDisk::SmallDisk() {
  std::filesystem::create_directories(path());
  auto mounted = platform::run_to_completion(
      {"mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", path().string()});
  // A failed launch or an unsuccessful exit status leaves ok_ false, so the destructor skips
  // umount.
  ok_ = mounted && mounted->status.success();
}

SmallDisk::~SmallDisk() {
  if (ok_) (void)platform::run_to_completion({"umount", path().string()});
}

}  // namespace morvale::testing
