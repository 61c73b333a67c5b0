#pragma once
// Project files, the CSV manifest and opening folders. Safe from any thread; save, load and
// export run on the GTK thread, open_in_finder (which waits) on a worker.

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
// save_project and export_csv follow a link at the path only as platform::open_to_replace allows.
Status save_project(const std::string& path, const json::Value& project);
Status export_csv(const std::vector<CombinationRecord>& records, const std::string& output_path);
// Shows an existing folder, named by an absolute path, in the file manager (xdg-open). A URL, a
// relative path, a missing path and one that is no folder are refused before anything starts:
// "Failed to open Explorer: " and "the folder must be an absolute path: {path}", "no such
// folder: {path}" or "not a folder: {path}". Waits up to 3 s for xdg-open: when it fails by then
// (no file manager: exit 3) the answer is "Failed to open Explorer: ", its reason, ": {path}"
// (the reason first, so a line cut short still shows it);
// still running then, it is left to run. Blocking: run it off the GTK thread.
Status open_in_finder(const std::string& path);

}  // namespace morvale
