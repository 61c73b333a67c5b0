#pragma once
// Whole-file reads and writes with the system's error text. Safe from any thread.

#include <filesystem>
#include <string>
#include <string_view>

#include "model/result.hpp"

namespace morvale::platform {

// Reads the whole file (links followed). Failure: os_error_text of the cause.
Result<std::string> read_file(const std::filesystem::path& path);

// Creates or replaces the file and writes bytes in one pass. Failure: os_error_text of the cause.
Status write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace morvale::platform
