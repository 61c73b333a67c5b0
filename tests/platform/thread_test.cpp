// Work handed to a thread of its own: where it runs when the system gives a thread and when it
// gives none, and the order of side_by_side's answers.
#include "platform/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace morvale::platform {
namespace {

std::thread::id here() {
  return std::this_thread::get_id();
}

TEST(ThreadOrHere, RunsTheBodyOnAThreadOfItsOwn) {
  std::thread::id ran_on;
  std::thread thread = thread_or_here([&] { ran_on = here(); });
  ASSERT_TRUE(thread.joinable());
  const std::thread::id started = thread.get_id();
  thread.join();
  EXPECT_EQ(ran_on, started);
  EXPECT_NE(ran_on, here());
}

TEST(SideBySide, AnswersInTheOrderOfTheItemsEachFromAThreadOfItsOwn) {
  const std::vector<int> items{3, 1, 2};
  const std::thread::id caller = here();
  auto answers = side_by_side(items, [&](int item) {
    return std::to_string(item) + (here() == caller ? " here" : " apart");
  });
  EXPECT_EQ(answers, (std::vector<std::string>{"3 apart", "1 apart", "2 apart"}));
}

TEST(SideBySide, ThrowsWhatACallThrewOnceEveryCallHasEnded) {
  const std::vector<int> items{1, 2, 3};
  std::vector<int> ended(items.size(), 0);
  auto all = [&] {
    side_by_side(items, [&](int item) {
      ended[item - 1] = item;
      if (item == 2) throw std::runtime_error("call 2 failed");
      return item;
    });
  };
  EXPECT_THROW(
      {
        try {
          all();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "call 2 failed");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(ended, (std::vector<int>{1, 2, 3}));
}

// Leaves the process no room for a new thread's stack: every stack asked for is larger than what
// its address space may still grow by.
void leave_no_room_for_threads() {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512u << 20);
  pthread_setattr_default_np(&attr);
  pthread_attr_destroy(&attr);
  const rlimit limit{used + (64u << 20), used + (64u << 20)};
  setrlimit(RLIMIT_AS, &limit);
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::_Exit(1);
}

// Run in a child of its own (the limits stay there).
void without_threads() {
  leave_no_room_for_threads();
  bool refused = false;
  try {
    std::thread([] {}).join();
  } catch (const std::system_error&) {
    refused = true;
  }
  check(refused, "the system still gave a thread");

  std::thread::id ran_on;
  std::thread thread = thread_or_here([&] { ran_on = here(); });
  check(!thread.joinable(), "an empty thread is answered");
  check(ran_on == here(), "the body ran on the calling thread before the answer");

  const std::vector<int> items{3, 1, 2};
  const std::thread::id caller = here();
  auto answers = side_by_side(items, [&](int item) { return item * 10 + (here() == caller); });
  check(answers == std::vector<int>{31, 11, 21}, "side_by_side answers every item here, in order");
  std::_Exit(0);
}

TEST(ThreadOrHereDeathTest, WithoutAThreadToSpareRunsTheBodyOnTheCallingThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(without_threads(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace morvale::platform
