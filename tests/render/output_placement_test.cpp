// The render's file before and as it takes the output's place: scratch files named for their
// container, failure texts that name the output, and the move over an earlier file.
#include "ffmpeg/output_placement.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ffmpeg/media_tools.hpp"
#include "platform/scratch.hpp"
#include "support/fixtures.hpp"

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
      auto scratch = create_render_scratch(output);
      ASSERT_TRUE(scratch.ok()) << scratch.error();
      EXPECT_THAT(scratch->name(), ::testing::EndsWith(c.ending));
      EXPECT_EQ(platform::scratch_owner(scratch->name()), ::getpid());
      EXPECT_EQ(testing::names_in(folder), std::vector<std::string>{scratch->name()});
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
    auto scratch = create_render_scratch(output);
    ASSERT_TRUE(scratch.ok()) << scratch.error();
    testing::write_file(scratch->path(), bytes);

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

}  // namespace
}  // namespace morvale
