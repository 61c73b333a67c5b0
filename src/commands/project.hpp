#pragma once
// Project files, the CSV manifest and opening folders. Run on the GTK thread; safe from any.

#include <string>
#include <vector>

#include "model/json.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

Result<json::Value> load_project(const std::string& path);
Status save_project(const std::string& path, const json::Value& project);
Status export_csv(const std::vector<CombinationRecord>& records, const std::string& output_path);
Status open_in_finder(const std::string& path);

}  // namespace morvale
