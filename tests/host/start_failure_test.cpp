// The program itself, started where its window cannot be opened: one message, exit code 101.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/process.hpp"
#include "support/env.hpp"

namespace morvale {
namespace {

struct NoWindowCase {
  const char* name;
  std::optional<std::string> display;
  std::string message;
};

TEST(StartFailure, AWindowThatCannotOpenIsReportedOnceWithExitCode101) {
  const NoWindowCase cases[] = {
      {"no display set", std::nullopt, "cannot open display: no display is set"},
      {"a display nobody serves", ":65000", "cannot open display: :65000"},
  };
  // X11 only, so a Wayland session of the machine running the tests is not found instead.
  testing::ScopedEnv backend("GDK_BACKEND", "x11");
  testing::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedEnv display("DISPLAY", c.display);
    auto ran = platform::run_to_completion({MORVALE_OUTPUT_DIR "/morvale"});
    ASSERT_TRUE(ran.ok()) << ran.error();
    EXPECT_TRUE(ran->status.exited);
    EXPECT_EQ(ran->status.code, 101);
    EXPECT_EQ(ran->err, "error while running the application: " + c.message + "\n");
    EXPECT_EQ(ran->out, "");
  }
}

}  // namespace
}  // namespace morvale
