#include "platform/fd.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>

#include "platform/process.hpp"
#include "support/fixtures.hpp"

namespace morvale {
namespace {

using testing::error_of;

bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

int open_null() {
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// The number stays open for as long as some owner holds it, and is closed once, by the last.
TEST(Fd, ClosesOnceWhenTheLastOwnerGoes) {
  int first = -1;
  {
    platform::Fd b;
    {
      platform::Fd a(open_null());
      first = a.get();
      platform::Fd moved(std::move(a));
      EXPECT_FALSE(a.valid());
      b = std::move(moved);
    }  // a and moved go, holding nothing
    ASSERT_TRUE(is_open(first));
    EXPECT_EQ(b.get(), first);
    platform::Fd c(open_null());
    const int second = c.get();
    c = std::move(b);  // what c held is closed
    EXPECT_FALSE(is_open(second));
    EXPECT_TRUE(is_open(first));
  }
  EXPECT_FALSE(is_open(first));
}

TEST(Fd, ReleaseHandsTheNumberOver) {
  int handed = -1;
  {
    platform::Fd fd(open_null());
    handed = fd.release();
    EXPECT_FALSE(fd.valid());
  }
  EXPECT_TRUE(is_open(handed));
  ::close(handed);
}

TEST(Fd, CloseAnswersTheSystemsText) {
  platform::Fd nothing;
  EXPECT_TRUE(nothing.close().ok());
  platform::Fd fd(open_null());
  EXPECT_TRUE(fd.close().ok());
  EXPECT_FALSE(fd.valid());
  // A number closed behind the owner's back: the failure is the system's, and nothing is held.
  platform::Fd stale(open_null());
  ::close(stale.get());
  EXPECT_EQ(error_of(stale.close()), "Bad file descriptor (os error 9)");
  EXPECT_FALSE(stale.valid());
}

// A run holds open every folder its pattern leads to: the program may hold as many files as the
// system lets it, while its children start with the limit it was given.
TEST(OpenFileLimit, IsRaisedToTheHardLimitForTheProgramAndNotForItsChildren) {
  rlimit given{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &given), 0);
  if (given.rlim_max < 200) GTEST_SKIP() << "the hard limit here leaves nothing to raise";
  rlimit low = given;
  low.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  platform::allow_most_open_files();
  rlimit now{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, given.rlim_max);
  auto child = platform::run_to_completion({"/bin/sh", "-c", "ulimit -Sn"});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(child->out, "100\n");
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &given), 0);
}

}  // namespace
}  // namespace morvale
