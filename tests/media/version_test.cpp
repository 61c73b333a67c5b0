// The ffmpeg version query and the tool look-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include "commands/media.hpp"
#include "platform/process.hpp"
#include "support/fixtures.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_script;

// Needs a real ffmpeg reachable through PATH. The answer must be one token with no white space,
// and the tool's own output must begin with "ffmpeg version ", that token and a blank, which ties
// the query to the first line of the real output.
TEST(FfmpegVersion, ReadsTheRealToolsToken) {
  AppState state;
  state.ffmpeg_path = "ffmpeg";
  std::string version = get_ffmpeg_version(state);
  ASSERT_FALSE(version.empty());
  EXPECT_NE(version, "unknown");
  EXPECT_NE(version, "not found");
  EXPECT_EQ(version.find_first_of(" \t\r\n"), std::string::npos) << version;
  auto run = platform::run_to_completion({"ffmpeg", "-version"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->out.rfind("ffmpeg version " + version + " ", 0), 0u) << run->out.substr(0, 80);
}

// Each row writes a shell script named ffmpeg and points the state at it. A token is taken only
// after the exact, case-sensitive prefix "ffmpeg version " on the first line. A missing or empty
// token gives "unknown". A non-zero exit or a kill gives "not found" even when the output was
// good.
TEST(FfmpegVersion, TakesTheFirstTokenOfTheFirstLine) {
  struct Case {
    std::string name;
    std::string script;
    std::string answer;
  } cases[] = {
      {"usual", "echo 'ffmpeg version 6.1.1 Copyright (c) 2000-2023'\necho 'built with gcc'\n",
       "6.1.1"},
      {"CRLF", "printf 'ffmpeg version n7.0\\r\\nmore\\r\\n'\n", "n7.0"},
      {"extra blanks", "printf 'ffmpeg version  \\t 5.1.9-0+deb12u1 x\\n'\n", "5.1.9-0+deb12u1"},
      {"unicode blanks",
       "printf 'ffmpeg version \\342\\200\\203\\343\\200\\2004.4\\302\\240rest\\n'\n", "4.4"},
      {"CR inside the line", "printf 'ffmpeg version 6.0\\rjunk\\n'\n", "6.0"},
      {"only blanks after the prefix", "echo 'ffmpeg version    '\n", "unknown"},
      {"prefix without its blank", "echo 'ffmpeg version'\n", "unknown"},
      {"other first line", "echo 'FFmpeg version 6'\necho 'ffmpeg version 6'\n", "unknown"},
      {"empty first line", "echo\necho 'ffmpeg version 6'\n", "unknown"},
      {"no output", "exit 0\n", "unknown"},
      {"invalid UTF-8", "printf 'ffmpeg version 6\\377.1 x\\n'\n", "6\xEF\xBF\xBD.1"},
      {"non-zero exit", "echo 'ffmpeg version 6.1'\nexit 1\n", "not found"},
      {"killed", "echo 'ffmpeg version 6.1'\nkill -KILL $$\n", "not found"},
  };
  for (const auto& c : cases) {
    // The pointer difference gives the row's index, so a failure names the row.
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    TempDir dir;
    AppState state;
    // A fresh TempDir per row keeps one row's script from being run by the next.
    state.ffmpeg_path = write_script(dir / "ffmpeg", c.script);
    EXPECT_EQ(get_ffmpeg_version(state), c.answer) << c.name;
  }
}

// A missing file given by full path and a bare name that PATH cannot find both give "not found",
// not "unknown".
TEST(FfmpegVersion, AnswersNotFoundWithoutTheTool) {
  TempDir dir;
  AppState state;
  state.ffmpeg_path = dir / "ffmpeg";
  EXPECT_EQ(get_ffmpeg_version(state), "not found");
  state.ffmpeg_path = "morvale-no-such-ffmpeg";
  EXPECT_EQ(get_ffmpeg_version(state), "not found");
}

// When no file of that name is found by the look-up, the bare name comes back unchanged, leaving
// the search to the process launcher.
TEST(ResolveBinaryPath, LeavesABareNameToThePathSearchWhenNoFileExists) {
  EXPECT_EQ(resolve_binary_path("morvale-no-such-tool"), fs::path("morvale-no-such-tool"));
  // The name found through PATH is Debian's own tool.
  AppState state;
  state.ffmpeg_path = resolve_binary_path("ffmpeg");
  // This check runs only when the look-up fell back to the bare name, so it exercises the PATH
  // search.
  if (state.ffmpeg_path == fs::path("ffmpeg")) {
    EXPECT_NE(get_ffmpeg_version(state), "not found");
  }
}

// Removes a file made in a shared folder when the test ends, however it ends.
struct Cleanup {
  fs::path path;
  ~Cleanup() {
    // The error_code overload keeps the destructor from throwing when the file is already gone, as
    // it is after the removals at the test's end.
    std::error_code ec;
    fs::remove(path, ec);
  }
};

TEST(ResolveBinaryPath, PrefersTheExecutablesFolderThenTheDevelopmentBinaries) {
  // The process id keeps parallel runs from sharing a file name.
  const std::string name = "morvale-test-tool-" + std::to_string(::getpid());
  fs::path exe_dir = fs::read_symlink("/proc/self/exe").parent_path();
  fs::path binaries = fs::path(MORVALE_SOURCE_DIR) / "binaries";
  // create_directories returns true only if it made the folder, so RemoveFolder deletes only a
  // folder this test created.
  bool made_binaries = fs::create_directories(binaries);
  struct RemoveFolder {
    fs::path path;
    bool made;
    ~RemoveFolder() {
      std::error_code ec;
      if (made) fs::remove(path, ec);
    }
  } folder{binaries, made_binaries};

#if defined(__x86_64__)
  const std::string triple = "x86_64-unknown-linux-gnu";
#elif defined(__aarch64__)
  const std::string triple = "aarch64-unknown-linux-gnu";
#else
  const std::string triple = "i686-unknown-linux-gnu";
#endif
  Cleanup dev{binaries / (name + "-" + triple)};
  // An empty file is enough, so the file's presence alone decides the look-up.
  testing::write_file(dev.path, "");
  EXPECT_EQ(resolve_binary_path(name), dev.path);

  Cleanup beside{exe_dir / name};
  testing::write_file(beside.path, "");
  // With both files present, the one beside the executable wins.
  EXPECT_EQ(resolve_binary_path(name), beside.path);

  fs::remove(beside.path);
  fs::remove(dev.path);
  EXPECT_EQ(resolve_binary_path(name), fs::path(name));
}

}  // namespace
}  // namespace morvale
