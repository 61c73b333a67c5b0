// Which navigations of the main view load, go to the system's handler, or do nothing.

#include "host/page_guard.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvale::host {
namespace {

struct Case {
  std::string uri;
  bool new_window;
  bool followed;
  bool shown;
  Navigation expected;
};

TEST(PageGuard, OnlyTheFirstLoadOfTheAppPageLoadsAndLinksOutGoToTheSystem) {
  const Case cases[] = {
      // The start: the app's page (and the blank page a driver may show first) loads.
      {"morvale://localhost/index.html", false, false, false, Navigation::load},
      {"about:blank", false, false, false, Navigation::load},
      // Once shown, the page is never replaced: a reload, a history step, a link to itself.
      {"morvale://localhost/index.html", false, false, true, Navigation::ignore},
      {"morvale://localhost/index.html", false, true, true, Navigation::ignore},
      {"morvale://localhost/other.html", false, false, true, Navigation::ignore},
      {"about:blank", false, false, true, Navigation::ignore},
      // Another origin never loads in the view; a followed web or mail link opens outside.
      {"https://example.com/", false, false, false, Navigation::ignore},
      {"https://example.com/", false, true, true, Navigation::open_outside},
      {"mailto:someone@example.com", false, true, true, Navigation::open_outside},
      {"https://example.com/", true, false, true, Navigation::open_outside},
      {"file:///etc/passwd", false, true, true, Navigation::ignore},
      {"morvale://localhost/index.html", true, false, false, Navigation::ignore},
      {"morvale://localhostx/index.html", false, false, false, Navigation::ignore},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge_navigation(c.uri, c.new_window, c.followed, c.shown), c.expected)
        << c.uri << " new_window=" << c.new_window << " followed=" << c.followed
        << " shown=" << c.shown;
  }
}

}  // namespace
}  // namespace morvale::host
