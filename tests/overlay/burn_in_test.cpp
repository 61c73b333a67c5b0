// A real burn-in: ffmpeg's ass filter draws a prepared script with "fontsdir=fonts" from the work
// folder while fontconfig sees no system font at all, so every drawn pixel comes from the fonts
// the work folder holds. ffmpeg draws nothing, without an error, when a font cannot be found, so
// the check is on the pixels.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "ffmpeg/overlay.hpp"
#include "platform/process.hpp"
#include "support/fixtures.hpp"

namespace morvale {
namespace {
namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 180;

class BurnIn : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(config_)
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
           "<fontconfig></fontconfig>\n";
    setenv("FONTCONFIG_FILE", config_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("FONTCONFIG_FILE");
    if (work_) fs::remove_all(*work_);
  }

  // One grey frame (one byte per pixel) of a black picture with the script burnt in.
  std::string render(const std::vector<TextLayer>& layers) {
    auto name = write_overlay_script(*work_, "pick", layers, kWidth, kHeight);
    EXPECT_TRUE(name.ok()) << name.error();
    auto run = platform::run_to_completion(
        {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
         "color=c=black:s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":d=1",
         "-vf", "ass=" + *name + ":fontsdir=fonts", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
         "gray", "-"},
        *work_);
    EXPECT_TRUE(run.ok()) << run.error();
    if (!run.ok()) return {};
    EXPECT_TRUE(run->status.success()) << run->err;
    EXPECT_EQ(run->err, "");
    EXPECT_EQ(run->out.size(), static_cast<std::size_t>(kWidth * kHeight));
    return run->out;
  }

  testing::TempDir dir_;
  fs::path config_ = dir_ / "empty-fonts.conf";
  std::optional<fs::path> work_;
};

// Bright pixels inside one quarter of the frame (0 top left, 1 top right, 2 bottom left, 3 bottom
// right).
int lit_pixels(const std::string& frame, int quarter) {
  int lit = 0;
  for (int y = (quarter / 2) * kHeight / 2; y < (quarter / 2 + 1) * kHeight / 2; ++y) {
    for (int x = (quarter % 2) * kWidth / 2; x < (quarter % 2 + 1) * kWidth / 2; ++x) {
      if (static_cast<unsigned char>(frame[static_cast<std::size_t>(y * kWidth + x)]) > 128) ++lit;
    }
  }
  return lit;
}

std::vector<TextLayer> one_word_per_family() {
  const OverlayFont fonts[] = {OverlayFont::grotesk, OverlayFont::mono, OverlayFont::serif,
                               OverlayFont::sans};
  std::vector<TextLayer> layers;
  for (int q = 0; q < 4; ++q) {
    TextLayer l;
    l.text = "Ag";
    l.font = fonts[q];
    l.size = 300;  // k = 180 / 1080, so about 50 pixels
    l.x = q % 2 == 0 ? 25 : 75;
    l.y = q / 2 == 0 ? 25 : 75;
    l.color = "#ffffff";
    layers.push_back(l);
  }
  return layers;
}

TEST_F(BurnIn, EveryShippedFamilyIsDrawnFromTheWorkFolder) {
  auto work = prepare_overlay_dir(fs::path(MORVALE_OUTPUT_DIR) / "fonts", {});
  ASSERT_TRUE(work.ok()) << work.error();
  work_ = *work;
  std::string frame = render(one_word_per_family());
  ASSERT_FALSE(frame.empty());
  for (int q = 0; q < 4; ++q) EXPECT_GT(lit_pixels(frame, q), 100) << "quarter " << q;
}

TEST_F(BurnIn, WithoutTheCopiedFontsNothingIsDrawn) {
  // The control: the same script with the fonts folder emptied draws nothing, which shows that
  // the system's fonts are really hidden and the pixels above come from the copies.
  auto work = prepare_overlay_dir(fs::path(MORVALE_OUTPUT_DIR) / "fonts", {});
  ASSERT_TRUE(work.ok()) << work.error();
  work_ = *work;
  for (const auto& e : fs::directory_iterator(*work / "fonts")) fs::remove(e.path());
  std::string frame = render(one_word_per_family());
  ASSERT_FALSE(frame.empty());
  for (int q = 0; q < 4; ++q) EXPECT_EQ(lit_pixels(frame, q), 0) << "quarter " << q;
}

}  // namespace
}  // namespace morvale
