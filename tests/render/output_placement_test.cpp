// The render's file before and as it takes the output's place: scratch files named for their
// container, failure texts that name the output, and the move over an earlier file.
#include "ffmpeg/output_placement.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <map>

#include "ffmpeg/media_tools.hpp"
#include "platform/scratch.hpp"
#include "support/fixtures.hpp"
#include "support/other_user.hpp"
#include "support/output_slot.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The scratch file's ending tells ffmpeg's container (through the muxer it is told) and lets the
// clean-up after a killed program recognise it; it is made in the output's folder, created when
// missing, and gone once dropped.
TEST(OutputPlacement, ScratchFilesAreNamedForTheirContainer) {
  struct Case {
    const char* output;
    const char* ending;
    const char* muxer;
  };
  const Case cases[] = {
      {"ad.mp4", ".part.mp4", "mp4"},     {"ad.MKV", ".part.mkv", "matroska"},
      {"ad.M4v", ".part.m4v", "ipod"},    {"ad.mov", ".part.mov", "mov"},
      {"ad.Avi", ".part.avi", "avi"},     {"ad.webm", ".part.mp4", "mp4"},
      {"ad.mp4.txt", ".part.mp4", "mp4"}, {"ad", ".part.mp4", "mp4"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const fs::path folder = dir / c.output / "new";
    const fs::path output = folder / c.output;
    EXPECT_EQ(scratch_muxer(output), c.muxer);
    {
      auto scratch = testing::render_scratch_of(output);
      ASSERT_TRUE(scratch.ok()) << scratch.error();
      EXPECT_THAT(scratch->file.name(), ::testing::EndsWith(c.ending));
      EXPECT_EQ(platform::scratch_owner(scratch->file.name()), ::getpid());
      EXPECT_EQ(testing::names_in(folder), std::vector<std::string>{scratch->file.name()});
    }
    EXPECT_EQ(testing::names_in(folder), std::vector<std::string>{});
  }
}

TEST(OutputPlacement, FailureTextsNameTheOutputNeverAScratchFile) {
  const std::string here = fs::current_path().string();
  const std::string scratch = "/srv/out/.morvale-0000000042-0000000a.part.mp4";
  const std::string relative = "out/.morvale-0000000042-0000000b.part.mp4";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> scratch_names;
    fs::path output;
    std::string expected;
  };
  const Case cases[] = {
      {"the descriptors a tool was handed",
       "Could not write header for /dev/fd/4 from /dev/fd/3",
       {scratch},
       "/srv/out/ad.mp4",
       "Could not write header for /srv/out/ad.mp4 from /srv/out/ad.mp4"},
      {"a scratch file named twice",
       scratch + ": Invalid data; " + scratch + " left",
       {scratch},
       "/srv/out/ad.mp4",
       "/srv/out/ad.mp4: Invalid data; /srv/out/ad.mp4 left"},
      {"a relative scratch name, as given and made absolute",
       relative + " and " + here + "/" + relative,
       {relative},
       "out/ad.mp4",
       here + "/out/ad.mp4 and " + here + "/out/ad.mp4"},
      {"a text naming none",
       "Conversion failed!",
       {scratch},
       "/srv/out/ad.mp4",
       "Conversion failed!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(naming_the_output(c.text, c.scratch_names, c.output), c.expected);
  }
}

// The finished file replaces an earlier one only when it holds a picture; its length is the one
// ffprobe reports, from the file's index or, where that cannot tell, from ffprobe itself.
TEST(OutputPlacement, OnlyAFileWithAPictureTakesTheOutputsPlace) {
  struct Case {
    const char* clip;
    testing::ClipSpec spec;
    std::string error;  // empty: put in place
  };
  const Case cases[] = {
      {"clip.mp4", {.duration_secs = 0.4}, ""},
      {"clip.mkv", {.duration_secs = 0.4}, ""},  // no MP4 index to read: probed
      {"song.m4a",
       {.video = false, .duration_secs = 0.4},
       "The rendered file has no video stream: none of the combination's clips holds a picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip);
    TempDir dir;
    const std::string bytes = testing::read_file(testing::make_clip(dir / c.clip, c.spec));
    fs::create_directories(dir / "out");
    const fs::path output = testing::write_file(dir / "out" / "ad.mp4", "the earlier file");
    auto scratch = testing::render_scratch_of(output);
    ASSERT_TRUE(scratch.ok()) << scratch.error();
    testing::write_file(scratch->file.path(), bytes);

    auto placed = move_into_place(*scratch, "ffprobe", output);
    EXPECT_EQ(testing::names_in(dir / "out"), std::vector<std::string>{"ad.mp4"});
    if (!c.error.empty()) {
      EXPECT_EQ(testing::error_of(placed), c.error);
      EXPECT_EQ(testing::read_file(output), "the earlier file");
      continue;
    }
    ASSERT_TRUE(placed.ok()) << placed.error();
    EXPECT_TRUE(testing::read_file(output) == bytes) << "the output is not the rendered file";
    auto probed = probe_clip_info("ffprobe", output.string());
    ASSERT_TRUE(probed.ok()) << probed.error();
    EXPECT_EQ(placed->duration_secs, probed->duration_secs);
  }
}

// The scratch file is made, and takes its name, in the folder that was opened: a folder put at the
// output folder's path after that receives nothing, and the file lands in the opened one.
TEST(OutputPlacement, TheMoveHappensInTheOpenedFolderNotByPath) {
  TempDir dir;
  const std::string bytes =
      testing::read_file(testing::make_clip(dir / "clip.mp4", {.duration_secs = 0.4}));
  const fs::path output = dir / "out" / "ad.mp4";
  auto scratch = testing::render_scratch_of(output);
  ASSERT_TRUE(scratch.ok()) << scratch.error();
  testing::write_file(scratch->file.path(), bytes);  // the path still leads to the opened folder
  fs::rename(dir / "out", dir / "opened");
  fs::create_directories(dir / "out");
  ASSERT_TRUE(move_into_place(*scratch, "ffprobe", output).ok());
  EXPECT_EQ(testing::names_in(dir / "out"), std::vector<std::string>{});
  EXPECT_TRUE(testing::read_file(dir / "opened" / "ad.mp4") == bytes);
}

// Only the file that was confirmed is replaced, and it passes on only its read and write bits;
// a file put at the name since, or at a name that held none, is left as it is and named.
TEST(OutputPlacement, OnlyTheConfirmedFileIsReplaced) {
  TempDir dir;
  const std::string bytes =
      testing::read_file(testing::make_clip(dir / "clip.mp4", {.duration_secs = 0.4}));
  fs::create_directories(dir / "out");
  const fs::path out = dir / "out";
  struct Case {
    const char* name;
    bool held_before;  // the name held a file when the run was confirmed
    bool confirmed;    // and the user confirmed it
    bool swapped;      // another file took the name since
    bool replaced;
  } cases[] = {
      {"the confirmed file", true, true, false, true},
      {"a file that came where none was", false, false, true, false},
      {"a file that was there but not confirmed", true, false, false, false},
      {"another file in the confirmed one's place", true, true, true, false},
      {"nothing, as before", false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = out / "ad.mp4";
    if (c.held_before) {
      testing::write_file(target, "the earlier file");
      ::chmod(target.c_str(), 06775);
    }
    auto folder = OutputFolder::open(out.string(), false);
    ASSERT_TRUE(folder.ok()) << folder.error();
    auto found = (*folder)->existing("ad.mp4");
    ASSERT_TRUE(found.ok()) << found.error();
    std::map<std::string, FileIdentity> asked;
    if (c.confirmed) asked.emplace("ad.mp4", found->value());
    (*folder)->confirm(asked);
    auto slot = (*folder)->slot("ad.mp4");
    ASSERT_TRUE(slot.ok()) << slot.error();
    auto scratch = create_render_scratch(*slot);
    ASSERT_TRUE(scratch.ok()) << scratch.error();
    testing::write_file(scratch->file.path(), bytes);
    if (c.swapped) {
      testing::write_file(out / "other", "someone else's file");
      fs::rename(out / "other", target);
    }
    const std::string before = fs::exists(target) ? testing::read_file(target) : "";
    auto placed = move_into_place(*scratch, "ffprobe", target);
    EXPECT_EQ(testing::names_in(out).size(), fs::exists(target) ? 1u : 0u)
        << "a scratch file stays";
    if (c.replaced) {
      ASSERT_TRUE(placed.ok()) << placed.error();
      EXPECT_TRUE(testing::read_file(target) == bytes);
      struct stat st {};
      ::stat(target.c_str(), &st);
      if (c.held_before) EXPECT_EQ(st.st_mode & 07777, 0664u);
    } else {
      EXPECT_EQ(testing::error_of(placed),
                "Not replacing " + target.string() + ": it is not a file confirmed to be replaced");
      EXPECT_EQ(testing::read_file(target), before);
    }
    fs::remove(target);
  }
}

// Another user exchanges the confirmed file with a file of theirs over and over while the render
// takes its name: the confirmed file is replaced, or the move is refused naming the output, and
// their file is never replaced, whatever it came to be named.
TEST(OutputPlacement, AFileSwappedIntoTheConfirmedOnesPlaceIsNeverReplaced) {
  testing::SharedRoot place;
  if (auto why = testing::why_no_second_user(place.path())) GTEST_SKIP() << *why;
  const std::string bytes =
      testing::read_file(testing::make_clip(place / "clip.mp4", {.duration_secs = 0.4}));
  const auto out = testing::make_folder(place / "out", 0777, ::geteuid());
  const fs::path target = out / "ad.mp4", theirs = out / "theirs.mp4";
  const std::string refusal =
      "Not replacing " + target.string() + ": it is not a file confirmed to be replaced";
  std::map<std::string, int> outcomes;
  for (int attempt = 0; attempt < 200; ++attempt) {
    for (const fs::path& left : testing::names_in(out)) fs::remove(out / left);
    testing::write_file(target, "confirmed");
    testing::write_file(theirs, "their file");
    ASSERT_EQ(::chown(theirs.c_str(), testing::kOtherUser, testing::kOtherUser), 0);
    auto folder = OutputFolder::open(out.string(), false);
    ASSERT_TRUE(folder.ok()) << folder.error();
    auto found = (*folder)->existing("ad.mp4");
    ASSERT_TRUE(found.ok() && *found) << "the confirmed file";
    (*folder)->confirm({{"ad.mp4", **found}});
    auto slot = (*folder)->slot("ad.mp4");
    ASSERT_TRUE(slot.ok()) << slot.error();
    auto scratch = create_render_scratch(*slot);
    ASSERT_TRUE(scratch.ok()) << scratch.error();
    testing::write_file(scratch->file.path(), bytes);
    Result<RenderedFile> placed = fail("not moved");
    {
      testing::SwapLoop swapping(target, theirs);
      while (testing::read_file(target) != "their file") {
      }  // the exchanges have begun
      placed = move_into_place(*scratch, "ffprobe", target);
    }
    ++outcomes[placed ? "replaced" : placed.error()];
    const std::string at_target = testing::read_file(target),
                      at_theirs = testing::read_file(theirs);
    ASSERT_TRUE(at_target == "their file" || at_theirs == "their file")
        << "their file was replaced by the render";
    if (placed) EXPECT_FALSE(at_target == "confirmed" || at_theirs == "confirmed");
  }
  for (const auto& [outcome, times] : outcomes) std::cout << times << " x " << outcome << "\n";
  for (const auto& [outcome, times] : outcomes)
    EXPECT_TRUE(outcome == "replaced" || outcome == refusal) << outcome;
}

}  // namespace
}  // namespace morvale
