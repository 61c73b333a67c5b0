#pragma once
// Copies one regular file into a folder of the program's own. Both descriptors are
// close-on-exec, so a child started meanwhile on another thread inherits neither. Safe from any
// thread.

#include <filesystem>

#include "model/result.hpp"

namespace morvale::platform {

// Copies the file at `source` (links followed) to `target`, which is created or emptied (a link
// there is not followed) with permissions 0600, in chunks of a fixed size. The source is opened
// without waiting and what was opened is checked: a FIFO, a device, a socket or a folder is
// refused at once. Failure: os_error_text of the cause; for a source that is no regular file,
// that of EINVAL ("Invalid argument (os error 22)").
Status copy_file(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace morvale::platform
