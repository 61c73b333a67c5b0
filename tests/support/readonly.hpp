#pragma once
// Folders and limits that make writes fail even for root (the tests run as root, for whom
// permission bits do not count).

#include <filesystem>

namespace morvale::testing {

// Marks a folder immutable (the ext4/xfs/btrfs attribute chattr +i sets) for the life of the
// object: nothing can be created, renamed or removed in it, by anyone. Cleared on destruction so
// the folder can be removed. A user who may not set the attribute (not root) gets a folder
// without write permission instead, which keeps that user out just the same. Throws
// std::runtime_error when neither works.
class ImmutableDir {
 public:
  explicit ImmutableDir(std::filesystem::path dir);
  ImmutableDir(const ImmutableDir&) = delete;
  ImmutableDir& operator=(const ImmutableDir&) = delete;
  ~ImmutableDir();

  // The system's text for a write the folder refuses: "Operation not permitted (os error 1)"
  // for the attribute, "Permission denied (os error 13)" for the mode.
  const char* refusal() const;

 private:
  std::filesystem::path dir_;
  bool by_mode_ = false;
};

// Lowers this process's file-size limit (RLIMIT_FSIZE) for the life of the object, so a write
// past it fails with EFBIG, like a disk that fills up mid-write. SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long bytes);
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit();

 private:
  unsigned long old_soft_ = 0;
  void (*old_handler_)(int) = nullptr;
};

}  // namespace morvale::testing
