#pragma once
// An application handle over temp folders: app data in <dir>/data/com.tallowick.morvale (not
// created, as on a first run), resources in <dir>/resources. Either can be made unknown.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app.hpp"
#include "support/fixtures.hpp"

namespace morvale::testing {

class TempApp : public AppHandle {
 public:
  TempApp() : data_(dir_ / "data/com.tallowick.morvale"), resources_(dir_ / "resources") {}

  std::optional<std::filesystem::path> app_data_dir() const override { return data_; }
  std::optional<std::filesystem::path> resource_dir() const override { return resources_; }
  void emit(std::string_view, std::string) override {}

  const TempDir& dir() const { return dir_; }
  std::filesystem::path data() const { return *data_; }
  void forget_app_data_dir() { data_.reset(); }
  void forget_resource_dir() { resources_.reset(); }

 private:
  TempDir dir_{"morvale-services"};
  std::optional<std::filesystem::path> data_;
  std::optional<std::filesystem::path> resources_;
};

}  // namespace morvale::testing
