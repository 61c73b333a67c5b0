// The texts one ffmpeg run of a render is told by.
#include "ffmpeg/render_run.hpp"

#include <gtest/gtest.h>

#include "platform/process.hpp"

namespace morvale {
namespace {

TEST(ExitCodeText, Table) {
  struct Case {
    platform::ExitStatus status;
    std::string text;
  };
  const Case cases[] = {
      {{true, 1, 0}, "1"},
      {{true, 255, 0}, "255"},
      {{true, static_cast<int>(0x7fffffff), 0}, "2147483647"},
      {{true, static_cast<int>(0x80000000u), 0}, "0x80000000"},
      {{true, static_cast<int>(0xC0000005u), 0}, "0xc0000005"},
      {{false, 0, 9}, "137"},
      {{false, 0, 11}, "139"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(exit_code_text(c.status), c.text);
  }
}

TEST(RenderRun, DrainWithoutAPipeIsEmpty) {
  EXPECT_EQ(drain_pipe_to_end(std::nullopt), "");
}

}  // namespace
}  // namespace morvale
