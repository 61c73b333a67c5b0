// Where a run writes when other users can make names on the way to its output folder: their
// links, a folder swapped while the run works, files that came after the question, their FIFOs.
// Each is tried with a real second user in a fresh folder under "/".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>

#include "commands/generate/run_plan.hpp"
#include "generate/run_fixture.hpp"
#include "support/other_user.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::kOtherUser;
using testing::names_in;

class RunFoldersTest : public GenerationRunTest {
 protected:
  void SetUp() override {
    GenerationRunTest::SetUp();
    if (auto why = testing::why_no_second_user(place_.path())) GTEST_SKIP() << *why;
    state_.ffmpeg_path = stand_in("ffmpeg-writes-clip-path");
    docs_ = place_ / "docs";
    fs::create_directories(docs_);
    testing::write_file(docs_ / "ad_0001.mp4", "my own video");
  }

  // One clip, so one combination named ad_0001.mp4 under the pattern, into output_dir.
  GenerateConfig into(const fs::path& output_dir, std::string pattern = "ad_{index}") {
    GenerateConfig c =
        config({Section{"s", "S", {clip("/c/x.mp4"), clip("/c/y.mp4")}, {}}}, std::move(pattern));
    c.output_dir = output_dir.string();
    return c;
  }

  // The page's way: the question, then the run of the same configuration.
  Result<GenerateResult> ask_then_run(const GenerateConfig& c) {
    auto asked = find_existing_outputs(c);
    if (!asked) return std::move(asked).take_error();
    return run(c);
  }

  void expect_docs_untouched() {
    EXPECT_EQ(testing::read_file(docs_ / "ad_0001.mp4"), "my own video");
    EXPECT_EQ(names_in(docs_), std::vector<std::string>{"ad_0001.mp4"});
  }

  testing::SharedRoot place_;
  fs::path docs_;
};

// Another user's link given as the output folder, or as a folder the pattern names (for the first
// combination, or only for a later one): the question and the run are refused with a text naming
// the link, before anything renders.
TEST_F(RunFoldersTest, AnotherUsersLinkOnTheWayStopsTheRunBeforeAnyRender) {
  const auto shared = testing::make_folder(place_ / "shared", 01777, ::geteuid());
  const auto out2 = testing::make_link(shared / "out2", docs_, kOtherUser);
  const auto out = testing::make_folder(place_ / "out", 0777, ::geteuid());
  const auto sub = testing::make_link(out / "sub", docs_, kOtherUser);
  // "{sections}" names the folder of each clip's combination: S-x, then S-y.
  const auto later = testing::make_link(out / "S-y", docs_, kOtherUser);
  const struct {
    GenerateConfig config;
    fs::path link;
  } cases[] = {{into(out2), out2},
               {into(out, "sub/ad_{index}"), sub},
               {into(out, "{sections}/ad_{index}"), later}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string refusal =
        "Failed to create output directory: not following another user's link in a shared "
        "folder: " +
        c.link.string();
    EXPECT_EQ(testing::error_of(find_existing_outputs(c.config)), refusal);
    EXPECT_EQ(testing::error_of(run(c.config)), refusal);
    expect_docs_untouched();
  }
  EXPECT_TRUE(app_.events().empty());
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"S-x", "S-y", "sub"}));
  EXPECT_EQ(names_in(out / "S-x"), std::vector<std::string>{}) << "rendered before the refusal";
}

// How long the swap race below runs at least (MORVALE_SWAP_SECONDS, 3 by default), and how long
// at most while it has not yet seen both ways: on a busy machine a hundred runs in a row met the
// link.
constexpr std::chrono::seconds kGiveUpAfter{60};

std::chrono::milliseconds swap_time() {
  const char* set = std::getenv("MORVALE_SWAP_SECONDS");
  return std::chrono::milliseconds(set ? std::atoi(set) * 1000 : 3000);
}

// Another user's folder, chosen as the output folder, is exchanged with their link to one of our
// folders over and over while runs ask and write: each run writes into the folder it opened, or
// is refused at the link, and our file is never replaced.
TEST_F(RunFoldersTest, AnOutputFolderSwappedDuringTheRunReceivesNothingOfOurs) {
  const auto shared = testing::make_folder(place_ / "shared", 01777, ::geteuid());
  const auto theirs = testing::make_folder(shared / "theirs", 0777, kOtherUser);
  const auto link = testing::make_link(shared / "swap", docs_, kOtherUser);
  const std::string refusal =
      "Failed to create output directory: not following another user's link in a shared "
      "folder: " +
      theirs.string();
  std::map<std::string, int> outcomes;
  {
    testing::SwapLoop swapping(theirs, link);
    // For the time asked, and on a slow machine until both ways have been seen.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + swap_time(), give_up = start + kGiveUpAfter;
    for (auto now = start;
         now < give_up && (now < end || outcomes[refusal] == 0 || outcomes["written"] == 0);
         now = std::chrono::steady_clock::now()) {
      auto result = ask_then_run(into(theirs));
      ++outcomes[!result ? result.error()
                 : result->total_generated == 2
                     ? "written"
                     : "failed: " + (result->errors.empty() ? "" : result->errors[0])];
    }
  }
  for (const auto& [outcome, times] : outcomes)
    if (times > 0) std::cout << times << " x " << outcome << "\n";
  expect_docs_untouched();
  EXPECT_EQ(outcomes.size(), 2u) << "only a refusal or a run that wrote";
  EXPECT_GT(outcomes[refusal], 0);
  EXPECT_GT(outcomes["written"], 0);
}

// The run replaces exactly what the question found and the user confirmed: a file another user
// put at a planned name while the question was open, or in the confirmed file's place, stays and
// that combination fails naming it. The confirmed file passes on only its read and write bits.
TEST_F(RunFoldersTest, OnlyTheFilesTheQuestionFoundAreReplaced) {
  const auto out = testing::make_folder(place_ / "out", 0777, ::geteuid());
  const auto first = testing::write_file(out / "ad_0001.mp4", "found by the question");
  ASSERT_EQ(::chown(first.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod(first.c_str(), 06777), 0);
  const GenerateConfig c = into(out);
  auto asked = find_existing_outputs(c);
  ASSERT_TRUE(asked.ok()) << asked.error();
  EXPECT_EQ(*asked, std::vector<std::string>{"ad_0001.mp4"});
  const auto second = testing::write_file(out / "ad_0002.mp4", "came after the question");
  ASSERT_EQ(::chown(second.c_str(), kOtherUser, kOtherUser), 0);
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 1u);
  EXPECT_EQ(result->errors,
            std::vector<std::string>{"Not replacing " + second.string() +
                                     ": it is not a file confirmed to be replaced"});
  EXPECT_EQ(testing::read_file(second), "came after the question");
  EXPECT_EQ(testing::read_file(first), "/c/x.mp4\n");
  struct stat st {};
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"ad_0001.mp4", "ad_0002.mp4"}));

  // The same configuration asked again, and the found file replaced by another before the run.
  ASSERT_TRUE(find_existing_outputs(c).ok());
  fs::remove(first);
  testing::write_file(first, "another file in its place");
  result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 1u);  // the second, found this time
  EXPECT_EQ(result->errors,
            std::vector<std::string>{"Not replacing " + first.string() +
                                     ": it is not a file confirmed to be replaced"});
  EXPECT_EQ(testing::read_file(first), "another file in its place");
}

// A FIFO another user put at a planned name, with their reader that never reads: that
// combination fails at once naming it, the others go on, and the FIFO stays.
TEST_F(RunFoldersTest, AFifoAtAPlannedNameFailsItsCombinationAtOnce) {
  const auto out = testing::make_folder(place_ / "out", 0777, ::geteuid());
  const auto fifo = out / "ad_0001.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(::chown(fifo.c_str(), kOtherUser, kOtherUser), 0);
  testing::HeldFifoReader reader(fifo);
  auto result = ask_then_run(into(out));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 1u);
  EXPECT_EQ(result->errors, std::vector<std::string>{"not a regular file: " + fifo.string()});
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace morvale
