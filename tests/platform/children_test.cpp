// A program's ffmpeg children end with it however it ends, and only then: a thread that starts
// a child and goes away leaves the child running. Real ffmpeg on lavfi sources; the program
// that dies is this test program started again in a role.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "support/env.hpp"
#include "support/fixtures.hpp"

namespace morvale::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRoleVariable = "MORVALE_TEST_CHILD_ROLE";

std::vector<std::string> ffmpeg_at_real_time(const std::string& source) {
  return {"ffmpeg", "-nostdin", "-v",   "error", "-re",  "-f",
          "lavfi",  "-i",       source, "-f",    "null", "-"};
}

Result<Process> start(std::vector<std::string> argv, Stdio out = Stdio::null) {
  SpawnOptions options;
  options.argv = std::move(argv);
  options.out = out;
  return Process::spawn(options);
}

// The role: start an endless ffmpeg from a thread that then ends, print its pid, and end as
// told: "exit" (the usual quick exit), "crash" (abort) or "wait" (until killed).
[[noreturn]] void play_role(std::string_view ending) {
  static std::optional<Process> ffmpeg;  // outlives the thread that started it
  std::thread([] {
    auto started = start(ffmpeg_at_real_time("testsrc=size=64x64:rate=5"));
    if (started) ffmpeg.emplace(std::move(started).value());
  }).join();
  std::printf("%d\n", ffmpeg ? ffmpeg->pid() : -1);
  std::fflush(stdout);
  if (ending == "exit") std::_Exit(0);
  if (ending == "crash") {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    std::abort();
  }
  for (;;) ::pause();
}

[[maybe_unused]] const bool kPlaysARole = [] {
  if (const char* ending = std::getenv(kRoleVariable)) play_role(ending);
  return false;
}();

// The first line the pipe carries, waiting at most a minute for it.
std::string first_line(Pipe& pipe) {
  std::string text;
  char c = 0;
  while (text.find('\n') == std::string::npos) {
    pollfd ready{pipe.fd(), POLLIN, 0};
    if (::poll(&ready, 1, 60000) <= 0 || ::read(pipe.fd(), &c, 1) != 1) break;
    text += c;
  }
  return text;
}

// Orphans of our descendants become our children, so their end can be seen with waitpid.
class SubreaperGuard {
 public:
  SubreaperGuard() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~SubreaperGuard() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// How the orphan `pid` ended, waiting at most a minute; none if it still runs (it is then
// killed, so nothing is left behind).
std::optional<int> end_signal_of_orphan(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  int raw = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &raw, WNOHANG) == pid) return WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    std::this_thread::sleep_for(20ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &raw, 0);
  return std::nullopt;
}

TEST(Children, DieWithTheProgramHoweverItEnds) {
  SubreaperGuard reaper;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const char* ending : {"wait", "exit", "crash"}) {
    SCOPED_TRACE(ending);
    auto helper = [&] {
      morvale::testing::ScopedEnv role(kRoleVariable, ending);
      return start({self, "--gtest_filter=-*"}, Stdio::pipe);
    }();
    ASSERT_TRUE(helper) << helper.error();
    Pipe out = helper->take_stdout();
    const std::string line = first_line(out);
    ASSERT_FALSE(line.empty()) << "the program in its role printed no pid";
    const pid_t ffmpeg = std::stoi(line);
    ASSERT_GT(ffmpeg, 0) << "the program in its role could not start ffmpeg";
    if (std::string_view(ending) == "wait") ::kill(helper->pid(), SIGKILL);
    auto ended = helper->wait_for(60s);
    ASSERT_TRUE(ended && ended->has_value()) << "the program in its role did not end";
    EXPECT_EQ(end_signal_of_orphan(ffmpeg), SIGKILL) << "ffmpeg ran on after its program ended";
  }
}

TEST(Children, OutliveTheThreadThatStartedThem) {
  // Like a job on a worker thread: the thread ends, the child it started must run to its end.
  std::optional<Process> ffmpeg;
  std::thread([&] {
    auto started = start(ffmpeg_at_real_time("testsrc=size=64x64:rate=10:duration=1"));
    if (started) ffmpeg.emplace(std::move(started).value());
  }).join();
  ASSERT_TRUE(ffmpeg) << "ffmpeg could not be started";
  auto ended = ffmpeg->wait_for(60s);
  ASSERT_TRUE(ended && ended->has_value()) << "ffmpeg still runs after a minute";
  EXPECT_TRUE((*ended)->success()) << "ended by signal " << (*ended)->signal;
}

}  // namespace
}  // namespace morvale::platform
