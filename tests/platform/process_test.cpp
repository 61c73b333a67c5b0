/*
 * Exercises the platform process layer: Process::spawn with SpawnOptions, run_to_completion,
 * run_captured, drain_until_end, spawn_detached_settled, and Process's waiting, killing and
 * moving. Most children are /bin/sh scripts that report what they observe, such as /proc/self
 * entries, niceness or open descriptors, so the checks compare the child's own view. Start
 * failures are compared as exact errno text. Most tests finish by checking child_pids or is_child,
 * so every spawned child must be reaped before the test ends.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "support/fixtures.hpp"

namespace morvale::platform {
namespace {

using morvale::testing::child_pids;
using morvale::testing::is_child;
using morvale::testing::TempDir;

// Builds the argv that runs script through /bin/sh -c.
std::vector<std::string> sh(const std::string& script) {
  return {"/bin/sh", "-c", script};
}

// Fields follow SpawnOptions' order: argv, cwd, out, err. Both outputs default to the null device.
SpawnOptions opts(std::vector<std::string> argv,
                  std::optional<std::filesystem::path> cwd = std::nullopt, Stdio out = Stdio::null,
                  Stdio err = Stdio::null) {
  return SpawnOptions{std::move(argv), std::move(cwd), out, err};
}

// Waits (bounded, so a fault fails instead of hanging) until cond holds.
template <class F>
bool eventually(F cond) {
  // Polls every 10 ms for up to 10 s, then checks once more after the deadline.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

// Both streams are kept apart, and exit 3 counts as exited with code 3 but not as success.
TEST(RunToCompletion, CapturesBothStreamsAndTheExitCode) {
  auto out = run_to_completion(sh("printf 'to out'; printf 'to err' >&2; exit 3"));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, "to out");
  EXPECT_EQ(out->err, "to err");
  EXPECT_TRUE(out->status.exited);
  EXPECT_EQ(out->status.code, 3);
  EXPECT_FALSE(out->status.success());
}

TEST(RunToCompletion, DrainsBothPipesWhileTheChildWrites) {
  // Several MiB on standard error before anything on standard output: reading one pipe to its
  // end before the other would leave the child blocked on a full pipe forever.
  auto out =
      run_to_completion(sh("head -c 3000000 /dev/zero >&2; head -c 2000000 /dev/zero; "
                           "head -c 1000000 /dev/zero >&2"));
  // Standard error receives 3,000,000 + 1,000,000 = 4,000,000 bytes and standard output 2,000,000.
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(out->status.success());
  EXPECT_EQ(out->out.size(), 2000000u);
  EXPECT_EQ(out->err.size(), 4000000u);
}

// Each argument reaches sh as "$@", with "sh" as $0, and printf brackets each one. The empty
// argument shows as [], and $HOME and "; rm -rf x" arrive as plain text.
TEST(RunToCompletion, PassesEveryArgumentUnchangedWithoutAShell) {
  auto out = run_to_completion({"/bin/sh", "-c", "printf '[%s]' \"$@\"", "sh", "a b",
                                "'quoted' \"too\"", "$HOME", "", "; rm -rf x", "-v"});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, "[a b]['quoted' \"too\"][$HOME][][; rm -rf x][-v]");
}

TEST(RunToCompletion, GivesTheNullDeviceAsStandardInput) {
  // cat ends at once only if standard input gives end of file; readlink then names fd 0.
  auto out = run_to_completion(sh("cat; readlink /proc/self/fd/0"));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, "/dev/null\n");
}

TEST(RunToCompletion, StartsInTheChosenFolder) {
  TempDir dir;
  // pwd -P prints the physical path, so it is compared with the canonical form of the temp folder.
  auto out = run_to_completion({"pwd", "-P"}, dir.path());
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(RunToCompletion, FindsABareNameInPath) {
  auto out = run_to_completion({"echo", "found"});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->out, "found\n");
}

// $$ is the shell's own pid, so the shell dies by SIGTERM: exited is false and signal holds
// SIGTERM.
TEST(RunToCompletion, ReportsDeathBySignal) {
  auto out = run_to_completion(sh("kill -TERM $$"));
  ASSERT_TRUE(out) << out.error();
  EXPECT_FALSE(out->status.exited);
  EXPECT_EQ(out->status.signal, SIGTERM);
  EXPECT_FALSE(out->status.success());
}

TEST(RunToCompletion, ChildStartsWithDefaultSignalDispositions) {
  // Ignored dispositions and blocked signals survive exec; an ignored SIGPIPE here must not
  // reach ffmpeg. (The C library's own internal signals from 32 up are not ours to judge.)
  auto previous = ::signal(SIGPIPE, SIG_IGN);
  // SIGTERM is blocked in this thread and SIGPIPE ignored just around the spawn, then both are
  // restored before any assertion.
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);
  // sed prints the hex masks of the SigBlk and SigIgn lines, in that order.
  auto out = run_to_completion(sh("sed -n 's/^Sig\\(Ign\\|Blk\\):\t//p' /proc/self/status"));
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::signal(SIGPIPE, previous);
  ASSERT_TRUE(out) << out.error();
  std::istringstream lines(out->out);
  std::string blk, ign;
  ASSERT_TRUE(lines >> blk >> ign) << out->out;
  // Masking with 0x7FFFFFFF keeps signals 1 to 31, bit n-1 for signal n.
  EXPECT_EQ(std::stoull(blk, nullptr, 16) & 0x7FFFFFFFu, 0u) << blk;
  EXPECT_EQ(std::stoull(ign, nullptr, 16) & 0x7FFFFFFFu, 0u) << ign;
}

TEST(RunToCompletion, KillsAChildStillRunningAtTheTimeLimit) {
  using std::chrono::milliseconds;
  // A child still running at the limit is killed with SIGKILL, and what it wrote before is kept.
  // In the third row the outputs close early, so the pipes end while the child runs on, and it
  // must still be killed at the limit.
  const struct Case {
    const char* name;
    std::string script;
    milliseconds limit;
    bool timed_out;
    std::string out;
  } cases[] = {
      {"ends in time", "echo done", std::chrono::seconds(60), false, "done\n"},
      {"runs on", "echo started; exec sleep 30", milliseconds(300), true, "started\n"},
      {"closes its outputs and runs on", "echo started; exec sleep 30 >&- 2>&-", milliseconds(300),
       true, "started\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = run_to_completion(sh(c.script), std::nullopt, c.limit);
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(run->timed_out, c.timed_out);
    EXPECT_EQ(run->status.success(), !c.timed_out);
    EXPECT_EQ(run->status.signal, c.timed_out ? SIGKILL : 0);
    EXPECT_EQ(run->out, c.out);
    // Each row must leave no child unreaped.
    EXPECT_EQ(child_pids(), std::vector<int>{});
  }
  // Whole seconds are worded as seconds, with the singular for 1; anything else is in ms.
  EXPECT_EQ(time_limit_text(std::chrono::seconds(60)), "timed out after 60 seconds");
  EXPECT_EQ(time_limit_text(std::chrono::seconds(1)), "timed out after 1 second");
  EXPECT_EQ(time_limit_text(milliseconds(250)), "timed out after 250 ms");
}

// The stop check of a drain: asked while the pipes are read and, once a child has closed them,
// while it is waited for; a stopped child is killed and reaped with what it wrote kept.
TEST(Drain, AStopCheckEndsTheChildWhileItsPipesAreOpenOrClosed) {
  using std::chrono::milliseconds;
  const struct Case {
    const char* name;
    std::string script;
    Stdio out;
    bool stopped;
    std::string text;  // what the piped stream gave
  } cases[] = {
      {"ends by itself", "echo done >&2", Stdio::null, false, "done\n"},
      {"runs on", "echo started >&2; exec sleep 30", Stdio::null, true, "started\n"},
      {"closes its outputs and runs on", "echo started >&2; exec sleep 30 >&- 2>&-", Stdio::pipe,
       true, "started\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Standard error is always piped; standard output is piped only in the last row.
    SpawnOptions options = opts(sh(c.script), std::nullopt, c.out);
    options.err = Stdio::pipe;
    auto child = Process::spawn(options);
    ASSERT_TRUE(child) << child.error();
    const auto start = std::chrono::steady_clock::now();
    // Never true for a child that ends by itself, so a slow machine cannot stop it first.
    auto stop = [&] {
      return c.stopped && std::chrono::steady_clock::now() - start > milliseconds(300);
    };
    // The braced options pass the stop check, 20 ms and std::nullopt; timed_out must stay false in
    // every row.
    auto drained = drain_until_end(*child, {stop, milliseconds(20), std::nullopt});
    ASSERT_TRUE(drained) << drained.error();
    EXPECT_EQ(drained->stopped, c.stopped);
    EXPECT_FALSE(drained->timed_out);
    EXPECT_EQ(drained->status.signal, c.stopped ? SIGKILL : 0);
    EXPECT_EQ(drained->err, c.text);
    // Standard output gives nothing here: it goes to the null device or is closed without output.
    EXPECT_EQ(drained->out, "");
    EXPECT_EQ(child_pids(), std::vector<int>{});
  }
}

// Each start failure carries the errno of the failed start: ENOENT, EACCES for a text file or a
// folder, and EINVAL for an empty argv.
TEST(Spawn, StartFailuresCarryTheSystemMessage) {
  TempDir dir;
  auto plain = morvale::testing::write_file(dir / "plain.txt", "not a program");
  struct Case {
    std::string name;
    SpawnOptions options;
    std::string error;
  } cases[] = {
      {"missing path", opts({(dir / "nope").string()}), "No such file or directory (os error 2)"},
      {"bare name not in PATH", opts({"morvale-no-such-tool"}),
       "No such file or directory (os error 2)"},
      {"not executable", opts({plain.string()}), "Permission denied (os error 13)"},
      {"a folder", opts({dir.path().string()}), "Permission denied (os error 13)"},
      {"missing current folder", opts({"/bin/true"}, dir / "gone"),
       "No such file or directory (os error 2)"},
      {"no program", opts({}), "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    auto p = Process::spawn(c.options);
    ASSERT_FALSE(p) << c.name;
    EXPECT_EQ(p.error(), c.error) << c.name;
  }
  // run_to_completion passes the same start error on, and no child stays behind.
  auto out = run_to_completion({(dir / "nope").string()});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(child_pids(), std::vector<int>{});
}

TEST(Spawn, RefusesANulInAnArgumentOrTheFolderAndStartsNothing) {
  // The child would see the text cut at the NUL: another file than the one named.
  TempDir dir;
  // A single NUL byte; a plain literal would end at it.
  const std::string nul("\0", 1);
  // If any child ran, its script would create this marker, so its absence proves nothing started.
  const std::string mark = (dir / "ran").string();
  struct Case {
    std::string name;
    SpawnOptions options;
  } cases[] = {
      {"argument", opts({"/bin/sh", "-c", "touch \"$1\"", "sh", mark + nul + ".other"})},
      {"program", opts({"/bin/sh" + nul + "x", "-c", "touch \"$1\"", "sh", mark})},
      {"current folder", opts(sh("touch ran"), dir.path().string() + nul + "/elsewhere")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Process::spawn(c.options);
    ASSERT_FALSE(p);
    // The program path and the folder get the same text as an argument.
    EXPECT_EQ(p.error(), "an argument contains a NUL character");
  }
  auto completed = run_to_completion({"/bin/sh", "-c", "touch \"$1\"", "sh", mark + nul});
  ASSERT_FALSE(completed);
  EXPECT_EQ(completed.error(), "an argument contains a NUL character");
  auto detached = spawn_detached_settled({"/bin/sh", "-c", "touch \"$1\"", "sh", mark + nul},
                                         std::chrono::milliseconds(0));
  ASSERT_FALSE(detached);
  EXPECT_EQ(detached.error(), "an argument contains a NUL character");
  EXPECT_FALSE(std::filesystem::exists(mark));
  EXPECT_EQ(child_pids(), std::vector<int>{});
}

// What each descriptor of a running process names, by number.
std::map<int, std::string> descriptors_of(int pid) {
  // Reads each link under /proc/<pid>/fd. A link that cannot be read is recorded as "?", so the
  // map still holds every number.
  std::map<int, std::string> out;
  const auto dir = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(entry.path(), ec);
    out[std::stoi(entry.path().filename().string())] = ec ? "?" : target.string();
  }
  return out;
}

TEST(Spawn, HandsTheChildItsStandardStreamsAndTheInheritedDescriptorsAlone) {
  TempDir dir;
  const auto first = morvale::testing::write_file(dir / "first.txt", "1");
  const auto second = morvale::testing::write_file(dir / "second.txt", "2");
  // Opened without close-on-exec, as a library might: still not the child's.
  const int stray = ::open("/dev/zero", O_RDONLY);
  const int a = ::open(first.c_str(), O_RDONLY | O_CLOEXEC);
  const int b = ::open(second.c_str(), O_RDONLY);
  ASSERT_GE(stray, 0);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // The child should hold only 0 to 2 on the null device, plus inherited descriptors numbered from
  // 3 in the order they are listed. Listing {b, a} gives 3 for second.txt and 4 for first.txt.
  const std::string null = "/dev/null";
  struct Case {
    std::string name;
    std::vector<int> inherit;
    std::map<int, std::string> expected;
  } cases[] = {
      {"nothing handed on", {}, {{0, null}, {1, null}, {2, null}}},
      {"one", {a}, {{0, null}, {1, null}, {2, null}, {3, first.string()}}},
      {"two in the other order than their numbers",
       {b, a},
       {{0, null}, {1, null}, {2, null}, {3, second.string()}, {4, first.string()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpawnOptions options = opts({"sleep", "30"});
    options.inherit = c.inherit;
    auto p = Process::spawn(options);
    ASSERT_TRUE(p) << p.error();
    // While sleep starts it opens files of its own for a moment (its locale); a descriptor handed
    // on by mistake stays for its whole life, so the set it settles on is the one compared.
    auto seen = descriptors_of(p->pid());
    // Retries up to 100 times at 50 ms, five seconds in all, until the set matches.
    for (int i = 0; i < 100 && seen != c.expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      seen = descriptors_of(p->pid());
    }
    EXPECT_EQ(seen, c.expected);
  }
  // Ours stay open, as they were.
  EXPECT_EQ(::fcntl(a, F_GETFD), FD_CLOEXEC);
  EXPECT_EQ(::fcntl(b, F_GETFD), 0);
  for (int fd : {stray, a, b}) ::close(fd);
}

// A stream that is not piped is not read: it drains to the empty text.
TEST(Process, DrainReadsThePipedStreamToTheEndAndNoOther) {
  // Only standard output is piped, so "hidden" goes to the null device and err drains to "".
  auto p = Process::spawn(opts(sh("echo hello; echo hidden >&2"), std::nullopt, Stdio::pipe));
  ASSERT_TRUE(p) << p.error();
  auto drained = drain_until_end(*p, {});
  ASSERT_TRUE(drained) << drained.error();
  EXPECT_EQ(drained->out, "hello\n");
  EXPECT_EQ(drained->err, "");
  EXPECT_TRUE(drained->status.success());
  EXPECT_FALSE(drained->stopped || drained->timed_out || drained->read_failure);
  // Draining to the end also reaps the child.
  EXPECT_FALSE(is_child(p->pid()));
}

TEST(Process, TryWaitDoesNotBlockThenKillEndsIt) {
  auto p = Process::spawn(opts({"sleep", "30"}));
  ASSERT_TRUE(p) << p.error();
  // try_wait returns a result holding an optional, which is empty while the child runs.
  auto running = p->try_wait();
  ASSERT_TRUE(running) << running.error();
  EXPECT_FALSE(running->has_value());
  p->kill();
  auto status = p->wait();
  ASSERT_TRUE(status) << status.error();
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->signal, SIGKILL);
  EXPECT_FALSE(is_child(p->pid()));
  // Once reaped the status stays, and kill is harmless.
  p->kill();
  auto again = p->try_wait();
  ASSERT_TRUE(again && again->has_value());
  EXPECT_EQ((*again)->signal, SIGKILL);
}

TEST(Process, TryWaitSeesTheExitOfAFinishedChild) {
  auto p = Process::spawn(opts(sh("exit 7")));
  ASSERT_TRUE(p) << p.error();
  std::optional<ExitStatus> status;
  // try_wait is polled until the exit status appears, with no blocking wait in between.
  ASSERT_TRUE(eventually([&] {
    auto s = p->try_wait();
    if (s && s->has_value()) status = **s;
    return status.has_value();
  }));
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 7);
  EXPECT_FALSE(is_child(p->pid()));
}

TEST(Process, WaitForAnswersTheEndOrNoneAfterTheTimeout) {
  auto running = Process::spawn(opts({"sleep", "30"}));
  ASSERT_TRUE(running) << running.error();
  // Waiting 20 ms on a sleeping child gives no status; after kill, the 60 s wait returns the
  // SIGKILL status.
  auto still = running->wait_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(still) << still.error();
  EXPECT_FALSE(still->has_value());
  running->kill();
  auto killed = running->wait_for(std::chrono::seconds(60));
  ASSERT_TRUE(killed && killed->has_value());
  EXPECT_EQ((*killed)->signal, SIGKILL);
  EXPECT_FALSE(is_child(running->pid()));

  auto ending = Process::spawn(opts(sh("exit 7")));
  ASSERT_TRUE(ending) << ending.error();
  auto ended = ending->wait_for(std::chrono::seconds(60));
  ASSERT_TRUE(ended && ended->has_value());
  EXPECT_TRUE((*ended)->exited);
  EXPECT_EQ((*ended)->code, 7);
  EXPECT_FALSE(is_child(ending->pid()));
}

TEST(Process, DestroyingARunningChildKillsAndReapsIt) {
  int pid = -1;
  {
    // Both outputs are piped so that the destructor faces open pipes too; destruction alone must
    // kill and reap.
    auto p = Process::spawn(opts({"sleep", "30"}, std::nullopt, Stdio::pipe, Stdio::pipe));
    ASSERT_TRUE(p) << p.error();
    pid = p->pid();
    EXPECT_TRUE(is_child(pid));
  }
  EXPECT_FALSE(is_child(pid));
  EXPECT_EQ(child_pids(), std::vector<int>{});
}

TEST(Process, MovingKeepsOneOwnerAndAssignmentReapsTheOldChild) {
  auto first = Process::spawn(opts({"sleep", "30"}));
  auto second = Process::spawn(opts({"sleep", "30"}));
  ASSERT_TRUE(first && second);
  int old_pid = first->pid();
  // Moving passes the same pid to the new owner, leaving first holding nothing.
  Process moved = std::move(first).value();
  EXPECT_EQ(moved.pid(), old_pid);
  // Assigning over a Process that holds a child reaps that old child.
  moved = std::move(second).value();
  EXPECT_FALSE(is_child(old_pid));
  EXPECT_TRUE(is_child(moved.pid()));
  moved.kill();
  ASSERT_TRUE(moved.wait());
  EXPECT_EQ(child_pids(), std::vector<int>{});
}

TEST(SpawnDetached, RunsTheChildAndLeavesNoZombie) {
  TempDir dir;
  auto marker = dir / "ran";
  // A zero settle time; the marker file shows the child ran, and an empty child_pids shows no
  // zombie stays.
  auto started = spawn_detached_settled({"/bin/sh", "-c", "touch \"$1\"", "sh", marker.string()},
                                        std::chrono::milliseconds(0));
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(marker); }));
  EXPECT_TRUE(eventually([] { return child_pids().empty(); }));
}

TEST(SpawnDetached, ReportsAStartFailure) {
  // A start failure of a detached child still comes back as an error.
  auto started =
      spawn_detached_settled({"/nonexistent/xdg-open", "/tmp"}, std::chrono::milliseconds(0));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
}

// The niceness each kind of child runs at, as the child itself reports it: a render below the
// program, everything else at the program's own.
TEST(Spawn, ARenderRunsBelowTheProgramAndEveryOtherChildBesideIt) {
  // Niceness is capped at 19: ours 0 gives 10 below, and ours 15 gives 19.
  const int ours = ::getpriority(PRIO_PROCESS, 0);
  const int below = std::min(ours + 10, 19);
  TempDir dir;
  const auto detached = dir.path() / "detached";
  // The detached child writes its niceness into a file, because its output is not captured.
  ASSERT_TRUE(spawn_detached_settled({"/bin/sh", "-c", "nice > \"$1\"", "sh", detached.string()},
                                     std::chrono::milliseconds(0)));
  auto lowered = opts({"nice"});
  lowered.lower_priority = true;
  struct Case {
    const char* name;
    std::function<std::string()> niceness;
    int expected;
  } cases[] = {
      {"lowered", [&] { return run_captured(lowered)->out; }, below},
      {"run to completion", [] { return run_to_completion({"nice"})->out; }, ours},
      {"detached",
       [&] {
         // The detached child runs on its own, so the file is awaited until it is non-empty.
         eventually([&] {
           std::error_code ec;
           const auto size = std::filesystem::file_size(detached, ec);
           return !ec && size > 0;
         });
         return morvale::testing::read_file(detached);
       },
       ours},
  };
  for (const auto& c : cases) EXPECT_EQ(c.niceness(), std::to_string(c.expected) + "\n") << c.name;

  // Where the kernel shares the processors between sessions' groups first, the render leads a
  // group of its own at that niceness: its many threads weigh as one light group.
  const std::string ours_group = morvale::testing::read_file("/proc/self/autogroup");
  if (ours_group.empty()) return;
  auto group_of_render = opts({"cat", "/proc/self/autogroup"});
  group_of_render.lower_priority = true;
  // The lowered child must report a group other than ours, at nice 10, while a plain
  // run_to_completion child stays in ours.
  const std::string render_group = run_captured(group_of_render)->out;
  EXPECT_NE(render_group, ours_group);
  EXPECT_TRUE(render_group.ends_with(" nice 10\n")) << render_group;
  EXPECT_EQ(run_to_completion({"cat", "/proc/self/autogroup"})->out, ours_group);
}

}  // namespace
}  // namespace morvale::platform
