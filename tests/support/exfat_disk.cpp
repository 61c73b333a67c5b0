/*
 * Builds an exFAT disk one external command at a time through step(), which stops at the first
 * failure and records the reason in unavailable_. The destructor undoes only what succeeded: it
 * unmounts when mounted_ is set and detaches the loop device when loop_device_ was filled.
 */
#include "support/exfat_disk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "platform/process.hpp"

namespace morvale::testing {

namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

bool ExfatDisk::step(const std::vector<std::string>& argv, const std::string& what,
                     std::string* out) {
  auto run = platform::run_to_completion(argv);
  if (run && run->status.success()) {
    if (out) *out = trimmed(run->out);
    return true;
  }
  // A command that could not start reports run.error(), and one that exited non-zero reports its
  // stderr.
  unavailable_ = what + " failed: " + (run ? trimmed(run->err) : run.error());
  return false;
}

ExfatDisk::ExfatDisk() {
  if (::geteuid() != 0) {
    unavailable_ = "attaching a loop device and mounting need root";
    return;
  }
  // Opening /dev/fuse only probes access, so the descriptor is closed at once.
  int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) {
    unavailable_ = "FUSE is not available here (/dev/fuse cannot be opened)";
    return;
  }
  ::close(fuse);
  const std::string image = (dir_ / "exfat.img").string();
  std::filesystem::create_directories(path());
  if (!step({"truncate", "-s", "32M", image}, "making the image") ||
      !step({"mkfs.exfat", image}, "mkfs.exfat (Debian's exfatprogs)") ||
      !step({"losetup", "--find", "--show", image}, "attaching a loop device", &loop_device_))
    return;
  // Mounted as root, exfat-fuse asks for a block device.
  if (!step({"mount.exfat-fuse", loop_device_, path().string()}, "mount.exfat-fuse (exfat-fuse)"))
    return;
  mounted_ = true;
}

ExfatDisk::~ExfatDisk() {
  if (mounted_) (void)platform::run_to_completion({"umount", path().string()});
  if (!loop_device_.empty()) (void)platform::run_to_completion({"losetup", "-d", loop_device_});
}

}  // namespace morvale::testing
