// The installed-font folders of this system, from HOME and XDG_DATA_HOME.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/font_file.hpp"

namespace morvale {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Sets or clears one variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct FolderCase {
  std::optional<std::string> home;
  std::optional<std::string> data_home;
  std::vector<fs::path> expected;
};

TEST(FontFolders, SystemFoldersThenTheUsersOwn) {
  const FolderCase cases[] = {
      {"/home/ann",
       std::nullopt,
       {"/usr/share/fonts", "/usr/local/share/fonts", "/home/ann/.local/share/fonts",
        "/home/ann/.fonts"}},
      {"/home/ann",
       "/data/ann",
       {"/usr/share/fonts", "/usr/local/share/fonts", "/data/ann/fonts", "/home/ann/.fonts"}},
      // A relative or empty XDG_DATA_HOME is not a valid base folder and falls back to the default.
      {"/home/ann",
       "relative/data",
       {"/usr/share/fonts", "/usr/local/share/fonts", "/home/ann/.local/share/fonts",
        "/home/ann/.fonts"}},
      {"/home/ann",
       "",
       {"/usr/share/fonts", "/usr/local/share/fonts", "/home/ann/.local/share/fonts",
        "/home/ann/.fonts"}},
      {std::nullopt, std::nullopt, {"/usr/share/fonts", "/usr/local/share/fonts"}},
      {std::nullopt,
       "/data/ann",
       {"/usr/share/fonts", "/usr/local/share/fonts", "/data/ann/fonts"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    ScopedEnv home("HOME", c.home);
    ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
    EXPECT_EQ(platform::system_font_folders(), c.expected)
        << "HOME=" << c.home.value_or("(unset)")
        << " XDG_DATA_HOME=" << c.data_home.value_or("(unset)");
  }
}

TEST(FontNames, UnicodePlatformsDecodeFromUtf16BigEndian) {
  using platform::FontName;
  const std::string grin = std::string("\xD8\x3D\xDE\x00", 4);  // U+1F600 as a surrogate pair
  struct Case {
    FontName record;
    std::optional<std::string> text;
  } cases[] = {
      {{0, 3, 1, std::string("\0A\0\xE9", 4)}, "A\xC3\xA9"},
      {{3, 1, 1, grin}, "\xF0\x9F\x98\x80"},
      {{3, 0, 1, std::string("\0S", 2)}, "S"},
      {{3, 10, 1, std::string("\0S", 2)}, std::nullopt},   // full-repertoire encoding is not read
      {{1, 0, 1, "Mac"}, std::nullopt},                    // Macintosh platform
      {{3, 1, 1, std::string("\0A\0", 3)}, std::nullopt},  // odd byte count
      {{3, 1, 1, std::string("\xD8\x3D\0A", 4)}, std::nullopt},  // high surrogate without its pair
      {{3, 1, 1, std::string("\xDE\x00", 2)}, std::nullopt},     // lone low surrogate
      {{3, 1, 1, ""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    EXPECT_EQ(platform::decode_font_name(c.record), c.text)
        << c.record.platform_id << "/" << c.record.encoding_id << " " << c.record.bytes.size()
        << " bytes";
  }
}

}  // namespace
}  // namespace morvale
