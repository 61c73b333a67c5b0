#include "commands/generate/naming.hpp"

#include <gtest/gtest.h>

namespace morvale {
namespace {

constexpr std::nullopt_t none = std::nullopt;

TextVariant variant(std::string name) {
  return TextVariant{"id", std::move(name), {}};
}

Clip clip(std::string display, std::vector<TextVariant> variants = {}) {
  return Clip{"/clips/" + display, display, std::nullopt, std::nullopt, std::move(variants)};
}

GenerateConfig worked_example(std::string pattern) {
  GenerateConfig config;
  config.sections = {
      Section{"h", "Hook", {clip("intro.mp4", {variant("Big Sale!")}), clip("b-roll.mov")}, {}},
      Section{"b", "Body", {clip("demo.mp4")}, {variant("Offer A"), variant("Offer B")}},
      Section{"c", "CTA", {clip("end card.mp4")}, {}},
  };
  config.naming_pattern = std::move(pattern);
  return config;
}

const Combination c0{{0, none, 0}, {none, 0, 0}, {none, none, 0}};
const Combination c1{{0, none, 0}, {none, 1, 0}, {none, none, 0}};
const Combination c2{{none, none, 1}, {none, 0, 0}, {none, none, 0}};
const Combination c3{{none, none, 1}, {none, 1, 0}, {none, none, 0}};

TEST(Naming, WorkedExample) {
  struct Case {
    std::string pattern;
    Combination combination;
    std::size_t index;
    std::string expected;
  };
  const Case cases[] = {
      {"{index}_{sections}_{variant}", c0, 0,
       "0001_Hook-intro-BigSale_Body-demo-OfferA_CTA-end card_BigSale_OfferA.mp4"},
      {"{index}_{sections}_{variant}", c3, 3,
       "0004_Hook-b-roll_Body-demo-OfferB_CTA-end card_OfferB.mp4"},
      {"{index}-{variant}", c2, 2, "0003-OfferA.mp4"},
      {"{sections}.mov", c1, 1, "Hook-intro-BigSale_Body-demo-OfferB_CTA-end card.mov"},
      {"{index}_{index}", c2, 2, "0003_0003.mp4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_output_filename(worked_example(c.pattern), c.combination, c.index), c.expected)
        << c.pattern;
  }
}

TEST(Naming, WorkedExampleWithoutBodyVariantsIsRaw) {
  GenerateConfig config = worked_example("{index}-{variant}");
  config.sections[1].text_variants.clear();
  Combination c{{none, none, 1}, {none, none, 0}, {none, none, 0}};
  EXPECT_EQ(build_output_filename(config, c, 1), "0002-raw.mp4");
}

TEST(Naming, DotFromDisplayNameStemSuppressesSuffix) {
  GenerateConfig config = worked_example("{index}_{sections}");
  config.sections[0].clips[0].display_name = "v1.2 intro.mp4";
  EXPECT_EQ(build_output_filename(config, c0, 0),
            "0001_Hook-v1.2 intro-BigSale_Body-demo-OfferA_CTA-end card");
}

TEST(Naming, NoSectionsGivesEmptySectionsAndRaw) {
  GenerateConfig config;
  config.naming_pattern = "{index}_{sections}_{variant}";
  EXPECT_EQ(build_output_filename(config, {}, 0), "0001__raw.mp4");
}

TEST(Naming, IndexIsPaddedButNeverCut) {
  GenerateConfig config;
  config.naming_pattern = "{index}";
  EXPECT_EQ(build_output_filename(config, {}, 8), "0009.mp4");
  EXPECT_EQ(build_output_filename(config, {}, 9998), "9999.mp4");
  EXPECT_EQ(build_output_filename(config, {}, 9999), "10000.mp4");
  EXPECT_EQ(build_output_filename(config, {}, 123455), "123456.mp4");
}

TEST(Naming, TokensAreExactAndCaseSensitive) {
  struct Case {
    std::string pattern;
    std::string expected;
  };
  const Case cases[] = {
      {"{Index}_{ sections }_{VARIANT}", "{Index}_{ sections }_{VARIANT}.mp4"},
      {"fixed", "fixed.mp4"},  // same name for every combination
      {"", ".mp4"},
      {"{index", "{index.mp4"},
      {"{variant}{variant}", "BigSale_OfferABigSale_OfferA.mp4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(build_output_filename(worked_example(c.pattern), c0, 0), c.expected) << c.pattern;
}

TEST(Naming, TokensArrivingInsideNames) {
  GenerateConfig config = worked_example("{sections}");
  config.sections[0].name = "H{variant}";
  config.sections[2].name = "C{index}";
  // {variant} from a section name is replaced in the later step; {index} stays literal.
  EXPECT_EQ(build_output_filename(config, c0, 0),
            "HBigSale_OfferA-intro-BigSale_Body-demo-OfferA_C{index}-end card.mp4");
  config.sections[2].name = "C.T.A";
  EXPECT_EQ(build_output_filename(config, c0, 0),
            "HBigSale_OfferA-intro-BigSale_Body-demo-OfferA_C.T.A-end card");
}

TEST(Naming, SanitizeName) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Big Sale!", "BigSale"}, {"Offer_A-2", "Offer_A-2"}, {"Café Olé", "CafOl"},
      {"!!! ???", "Variant"},   {"ÉÀ", "Variant"},          {"", "Variant"},
      {"a.b/c\\d", "abcd"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_name(c.in), c.out) << c.in;
}

TEST(Naming, UnsanitisableVariantIsWrittenVariantButRecordKeepsRaw) {
  GenerateConfig config = worked_example("{variant}");
  config.sections[0].clips[0].text_variants[0].name = "¡¿!";
  EXPECT_EQ(build_output_filename(config, c0, 0), "Variant_OfferA.mp4");
}

TEST(Naming, EqualNamesInOneRunGetASuffixInCombinationOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> claimed;
    std::vector<std::string> given;
  };
  const Case cases[] = {
      {"distinct names stay", {"a.mp4", "b.mp4"}, {"a.mp4", "b.mp4"}},
      {"repeats counted from 2",
       {"ad.mp4", "ad.mp4", "ad.mp4"},
       {"ad.mp4", "ad_2.mp4", "ad_3.mp4"}},
      {"a natural name already given out",
       {"x.mp4", "x.mp4", "x_2.mp4"},
       {"x.mp4", "x_2.mp4", "x_2_2.mp4"}},
      {"other extension", {"Hook-a.mov", "Hook-a.mov"}, {"Hook-a.mov", "Hook-a_2.mov"}},
      {"last dot only",
       {"v1.2 intro.mp4", "v1.2 intro.mp4"},
       {"v1.2 intro.mp4", "v1.2 intro_2.mp4"}},
      {"dot in a folder only", {"Hook.v2/ad", "Hook.v2/ad"}, {"Hook.v2/ad", "Hook.v2/ad_2"}},
      {"same name, other folder", {"a/ad.mp4", "b/ad.mp4"}, {"a/ad.mp4", "b/ad.mp4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunFileNames names;
    std::vector<std::string> given;
    for (const auto& n : c.claimed) given.push_back(names.claim(n));
    EXPECT_EQ(given, c.given);
  }
}

TEST(Naming, DisplayNameStem) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"intro.mp4", "intro"},
      {"end card.mp4", "end card"},
      {"v1.2 intro.mp4", "v1.2 intro"},
      {"archive.tar.gz", "archive.tar"},
      {".hidden", ".hidden"},
      {"noext", "noext"},
      {"C:\\clips\\a.mov", "a"},
      {"/home/u/b.mkv", "b"},
      {"dir/sub\\c.mp4", "c"},
      {"", ""},
      {"C:", ""},
      {"clips/..", ""},
      {"..", ""},
      {"clips/", "clips"},
      {"a.mp4/.", "a"},
      {"...", ".."},
      {"C:x.mp4", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_name_stem(c.in), c.out) << c.in;
}

TEST(Naming, StemNeverHoldsASeparator) {
  GenerateConfig config = worked_example("{sections}");
  config.sections[0].clips[0].display_name = "../../etc/passwd.mp4";
  EXPECT_EQ(pick_name_parts(config, c0)[0], "Hook-passwd-BigSale");
}

TEST(Naming, JoinOutputPath) {
  EXPECT_EQ(join_output_path("/out", "0001.mp4").value(), "/out/0001.mp4");
  EXPECT_EQ(join_output_path("/out/", "0001.mp4").value(), "/out/0001.mp4");
  // A separator in a section name places the file in a sub-folder.
  EXPECT_EQ(join_output_path("/out", "Hook/a-intro.mp4").value(), "/out/Hook/a-intro.mp4");
  EXPECT_EQ(join_output_path("/out", "a..b.mp4").value(), "/out/a..b.mp4");
}

TEST(Naming, JoinRefusesNamesLeavingTheOutputFolder) {
  struct Case {
    std::string name;
  };
  const Case cases[] = {{"/etc/x.mp4"}, {"../x.mp4"}, {"Hook/../../x.mp4"}, {".."}, {"a/.."}};
  for (const auto& c : cases) {
    auto joined = join_output_path("/out", c.name);
    ASSERT_FALSE(joined.ok()) << c.name;
    EXPECT_EQ(joined.error(), "Failed to prepare output file " + c.name +
                                  ": the name leads outside the output folder");
  }
}

TEST(Naming, SectionNameCanClimbAndIsRefusedAtTheJoin) {
  GenerateConfig config = worked_example("{sections}");
  config.sections[0].name = "../Hook";
  std::string name = build_output_filename(config, c0, 0);
  EXPECT_EQ(name,
            "../Hook-intro-BigSale_Body-demo-OfferA_CTA-end card");  // its dots suppress the suffix
  EXPECT_FALSE(join_output_path("/out", name).ok());
}

}  // namespace
}  // namespace morvale
