// A real burn-in (support/burn_in.hpp): every drawn pixel comes from the fonts of the work folder.

#include "support/burn_in.hpp"

#include <gtest/gtest.h>

#include "ffmpeg/overlay.hpp"

namespace morvale {
namespace {
namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 180;

class BurnIn : public ::testing::Test {
 protected:
  void TearDown() override {
    if (work_) fs::remove_all(*work_);
  }

  void prepare_shipped_fonts() {
    auto work = prepare_overlay_dir(fs::path(MORVALE_OUTPUT_DIR) / "fonts", {});
    ASSERT_TRUE(work.ok()) << work.error();
    work_ = *work;
  }

  // One grey frame (one byte per pixel) of a black picture with the script burnt in.
  std::string render(const std::vector<TextLayer>& layers) {
    auto name = write_overlay_script(*work_, "pick", layers, kWidth, kHeight);
    EXPECT_TRUE(name.ok()) << name.error();
    if (!name.ok()) return {};
    return testing::burn_in_frame(*work_, *name, kWidth, kHeight);
  }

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
  ASSERT_NO_FATAL_FAILURE(prepare_shipped_fonts());
  std::string frame = render(one_word_per_family());
  ASSERT_FALSE(frame.empty());
  for (int q = 0; q < 4; ++q) EXPECT_GT(lit_pixels(frame, q), 100) << "quarter " << q;
}

TEST_F(BurnIn, WithoutTheCopiedFontsNothingIsDrawn) {
  // The control: the same script with the fonts folder emptied draws nothing, which shows that
  // the system's fonts are really hidden and the pixels above come from the copies.
  ASSERT_NO_FATAL_FAILURE(prepare_shipped_fonts());
  for (const auto& e : fs::directory_iterator(*work_ / "fonts")) fs::remove(e.path());
  std::string frame = render(one_word_per_family());
  ASSERT_FALSE(frame.empty());
  for (int q = 0; q < 4; ++q) EXPECT_EQ(lit_pixels(frame, q), 0) << "quarter " << q;
}

TEST_F(BurnIn, WeightFiveHundredDrawsTheMediumFaceOfEveryShippedFamily) {
  // The page draws 500 as the family's true Medium, so the video must too: more ink than the
  // Regular face, less than the Bold one (the renderer does not embolden 500 on its own). One
  // frame per family, one word per weight in three bands from top to bottom.
  ASSERT_NO_FATAL_FAILURE(prepare_shipped_fonts());
  constexpr int kTallHeight = 540;
  const std::uint32_t weights[3] = {400, 500, 700};
  const struct {
    const char* name;
    OverlayFont font;
  } families[] = {{"grotesk", OverlayFont::grotesk},
                  {"mono", OverlayFont::mono},
                  {"serif", OverlayFont::serif},
                  {"sans", OverlayFont::sans}};
  for (const auto& family : families) {
    SCOPED_TRACE(family.name);
    std::vector<TextLayer> layers;
    for (int band = 0; band < 3; ++band) {
      TextLayer layer;
      layer.text = "Morvale";
      layer.font = family.font;
      layer.weight = weights[band];
      layer.size = 135;  // k = 320 / 1080: about 40 pixels, so the word fits its band
      layer.x = 50;
      layer.y = (band * 2 + 1) * 100.0 / 6;
      layer.color = "#ffffff";
      layers.push_back(layer);
    }
    auto name = write_overlay_script(*work_, "weights", layers, kWidth, kTallHeight);
    ASSERT_TRUE(name.ok()) << name.error();
    const std::string frame = testing::burn_in_frame(*work_, *name, kWidth, kTallHeight);
    const std::size_t band_bytes = frame.size() / 3;
    long long ink_of[3] = {};
    for (int band = 0; band < 3; ++band)
      ink_of[band] = testing::ink(frame.substr(band * band_bytes, band_bytes));
    EXPECT_LT(ink_of[0], ink_of[1]) << "400 against 500";
    EXPECT_LT(ink_of[1], ink_of[2]) << "500 against 700";
  }
}

}  // namespace
}  // namespace morvale
