#pragma once
// Project files, the CSV manifest and opening folders. Run on the GTK thread; safe from any.

#include <cstddef>
#include <string>
#include <vector>

#include "model/json.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

// The largest project file load_project reads: real projects are a few hundred KiB at most,
// and a limit keeps a wrong pick (a huge file) from filling the memory.
inline constexpr std::size_t kProjectFileLimit = 64 * 1024 * 1024;

// Reads regular files only: a FIFO, a device or a folder, and a file over kProjectFileLimit,
// fail with "Failed to read project file: " and read_file's text.
Result<json::Value> load_project(const std::string& path);
// save_project and export_csv follow a link at the path only as resolve_links_to_replace allows.
Status save_project(const std::string& path, const json::Value& project);
Status export_csv(const std::vector<CombinationRecord>& records, const std::string& output_path);
// Shows an existing folder, named by an absolute path, in the file manager (xdg-open). A URL, a
// relative path, a missing path and one that is no folder are refused before anything starts:
// "Failed to open Explorer: " and "the folder must be an absolute path: {path}", "no such
// folder: {path}" or "not a folder: {path}".
Status open_in_finder(const std::string& path);

}  // namespace morvale
