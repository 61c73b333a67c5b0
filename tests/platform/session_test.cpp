// The program in a session of its own, started as a terminal starts a job: a group of its own,
// Ctrl+C and Ctrl+Z sent to that group, the terminal closing. What the program does stands in a
// forked copy of this test, so its session, its scheduling group and its end can be read from
// outside.
#include "platform/session.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "support/fixtures.hpp"

namespace morvale::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string autogroup_of(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/autogroup");
  std::string line;
  std::getline(in, line);
  return line;
}

struct Started {
  pid_t starter;  // what the terminal started and waits for
  pid_t program;  // where the program runs
  pid_t program_sid;
  std::string program_group;
};

// Starts a job (a process group of its own, as a shell makes one) whose program writes where
// it runs and then ends with exit_code, or waits for a signal when exit_code is negative.
Started start_job(const fs::path& dir, int exit_code) {
  const fs::path report = dir / "program";
  const pid_t starter = ::fork();
  if (starter == 0) {
    ::setpgid(0, 0);
    // As in the real program, where a library starts a thread of its own before main: one that
    // blocks no signal, so a signal sent to the starter may land in it.
    std::thread([] {
      for (;;) ::pause();
    }).detach();
    enter_own_session();
    {
      std::ofstream out(dir / "program.part");
      out << ::getpid() << ' ' << ::getsid(0) << '\n' << autogroup_of("self") << '\n';
    }
    fs::rename(dir / "program.part", report);
    if (exit_code >= 0) ::_exit(exit_code);
    for (;;) ::pause();
  }
  for (int i = 0; i < 1000 && !fs::exists(report); ++i) std::this_thread::sleep_for(10ms);
  std::ifstream in(report);
  Started s{starter, 0, 0, {}};
  in >> s.program >> s.program_sid;
  in.ignore();
  std::getline(in, s.program_group);
  return s;
}

// Whether the process catches sig, from the mask of caught signals /proc shows.
bool catches(pid_t pid, int sig) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

int wait_status(pid_t pid) {
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return status;
}

TEST(OwnSession, AJobsProgramLeadsASessionAndSchedulingGroupOfItsOwnAndEndsItsStarterAsItEnds) {
  testing::TempDir dir;
  const Started s = start_job(dir.path(), 7);
  ASSERT_GT(s.program, 0) << "the program never wrote where it runs";
  EXPECT_NE(s.program, s.starter);
  EXPECT_EQ(s.program_sid, s.program);
  EXPECT_NE(s.program_sid, ::getsid(0));
  EXPECT_NE(s.program_group, autogroup_of("self"));
  const int status = wait_status(s.starter);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

// Ctrl+C and a closing terminal signal the job's group, which the program has left: the starter
// passes them on, and ends by the same signal once the program has.
TEST(OwnSession, SignalsToTheJobReachTheProgram) {
  for (int sig : {SIGINT, SIGHUP, SIGTERM}) {
    SCOPED_TRACE(::strsignal(sig));
    testing::TempDir dir;
    const Started s = start_job(dir.path(), -1);
    ASSERT_GT(s.program, 0);
    // The program can report before the starter, its stand-in, has its handlers in place; a
    // signal sent before that ends the starter alone, as it ends any process that has just begun.
    for (int i = 0; i < 1000 && !catches(s.starter, sig); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(catches(s.starter, sig)) << "the stand-in never took the signal over";
    ASSERT_EQ(::killpg(s.starter, sig), 0);
    const int status = wait_status(s.starter);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_NE(::kill(s.program, 0), 0) << "the program outlived its job";
  }
}

char state_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto name_end = stat.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= stat.size() ? '?' : stat[name_end + 2];
}

bool becomes(pid_t pid, char state) {
  for (int i = 0; i < 500 && state_of(pid) != state; ++i) std::this_thread::sleep_for(10ms);
  return state_of(pid) == state;
}

// Ctrl+Z stops the job as the shell sees it, and the window with it; fg lets both go on.
TEST(OwnSession, SuspendingTheJobSuspendsTheProgramAndContinuingItContinuesBoth) {
  testing::TempDir dir;
  const Started s = start_job(dir.path(), -1);
  ASSERT_GT(s.program, 0);
  ASSERT_EQ(::killpg(s.starter, SIGTSTP), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(s.starter, &status, WUNTRACED), s.starter);
  EXPECT_TRUE(WIFSTOPPED(status)) << "the shell would not see its job stop";
  EXPECT_TRUE(becomes(s.program, 'T')) << "the program runs on while its job is stopped";
  ASSERT_EQ(::killpg(s.starter, SIGCONT), 0);
  const bool continued = becomes(s.program, 'S');
  EXPECT_TRUE(continued) << "the program stays stopped after fg";
  if (!continued) {  // it would not end at the signal below either
    ::kill(s.program, SIGKILL);
    ::kill(s.starter, SIGKILL);
    wait_status(s.starter);
    return;
  }
  EXPECT_TRUE(becomes(s.starter, 'S'));
  ASSERT_EQ(::killpg(s.starter, SIGTERM), 0);
  status = wait_status(s.starter);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// A starter killed outright cannot pass anything on: the program is told to end all the same.
TEST(OwnSession, TheProgramEndsWhenItsStarterIsKilled) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // the orphaned program comes to this test
  testing::TempDir dir;
  const Started s = start_job(dir.path(), -1);
  ASSERT_GT(s.program, 0);
  ASSERT_EQ(::kill(s.starter, SIGKILL), 0);
  EXPECT_TRUE(WIFSIGNALED(wait_status(s.starter)));
  const int status = wait_status(s.program);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
}  // namespace morvale::platform
