// Which extensions name a container the render writes.
#include "ffmpeg/containers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvale {
namespace {

// Accepted extensions must keep the leading dot and match regardless of letter case; near misses
// such as a prefix, a longer suffix, no dot, an empty or lone dot, and non-ASCII bytes are all
// refused.
TEST(RenderContainer, KnownExtensionsInAnyCaseAndNothingElse) {
  struct Case {
    std::string extension;
    bool known;
  } cases[] = {
      {".mp4", true}, {".m4v", true}, {".mov", true},   {".mkv", true},  {".avi", true},
      {".MP4", true}, {".Mov", true}, {".webm", false}, {".mp3", false}, {".mp4x", false},
      {"mp4", false}, {".mp", false}, {"", false},      {".", false},    {".m\xc3\xa4v", false},
  };
  for (const auto& c : cases) {
    // Quoting the extension keeps an empty case visible in the failure message.
    EXPECT_EQ(is_render_container(c.extension), c.known) << '"' << c.extension << '"';
  }
}

}  // namespace
}  // namespace morvale
