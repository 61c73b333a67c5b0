/*
 * Checks how a run names its output files. build_output_filename fills a pattern's {index},
 * {sections} and {variant} tokens from the clips and variants a combination picks, and adds ".mp4"
 * unless the last component already ends in a render container's extension. sanitize_name,
 * display_name_stem and pick_name_parts shape the pieces that go into a name. RunFileNames hands
 * out names within one run, adding a _N suffix where a folder that ignores case would see two
 * equal names, and join_output_path places a name under the output folder or refuses it.
 */
#include "commands/generate/naming.hpp"

#include <gtest/gtest.h>

#include "model/utf8.hpp"

namespace morvale {
namespace {

constexpr std::nullopt_t none = std::nullopt;

// A variant whose name is all these tests look at; its id is fixed and it has no layers.
TextVariant variant(std::string name) {
  return TextVariant{"id", std::move(name), {}};
}

// The clip's path is made from its display name, its two optional fields stay empty, and the
// variants given are the clip's own.
Clip clip(std::string display, std::vector<TextVariant> variants = {}) {
  return Clip{"/clips/" + display, display, std::nullopt, std::nullopt, std::move(variants)};
}

// Three sections: Hook has intro.mp4 carrying the variant "Big Sale!" and b-roll.mov with none,
// Body has demo.mp4 and two section variants, and CTA has end card.mp4 and no variants; only the
// pattern differs from test to test.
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

// Read against the expected names, each triple picks a clip variant, a section variant and a clip,
// in that order; c0 is intro with Big Sale, demo with Offer A, and end card.
const Combination c0{{0, none, 0}, {none, 0, 0}, {none, none, 0}};
// c1 is c0 with Body taking Offer B.
const Combination c1{{0, none, 0}, {none, 1, 0}, {none, none, 0}};
// c2 has Hook take b-roll, which has no variant, and Body take Offer A.
const Combination c2{{none, none, 1}, {none, 0, 0}, {none, none, 0}};
// c3 is b-roll with Offer B.
const Combination c3{{none, none, 1}, {none, 1, 0}, {none, none, 0}};

TEST(Naming, WorkedExample) {
  struct Case {
    std::string pattern;
    Combination combination;
    std::size_t index;
    std::string expected;
  };
  // Row 0 traced: index 0 becomes 0001; each section gives Name-stem-variant and the sections are
  // joined by "_"; variant names pass through sanitize_name ("Big Sale!" becomes "BigSale") while
  // the stem "end card" keeps its space; {variant} joins the chosen variants with "_"; no
  // container extension is present, so ".mp4" is appended.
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
    // The row number tells which case failed, since the rows have no name.
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    EXPECT_EQ(build_output_filename(worked_example(c.pattern), c.combination, c.index), c.expected)
        << c.pattern;
  }
}

TEST(Naming, WorkedExampleWithoutBodyVariantsIsRaw) {
  GenerateConfig config = worked_example("{index}-{variant}");
  // With Body's variants gone and b-roll chosen, no variant is picked anywhere, so {variant}
  // becomes "raw", and index 1 becomes 0002.
  config.sections[1].text_variants.clear();
  Combination c{{none, none, 1}, {none, none, 0}, {none, none, 0}};
  EXPECT_EQ(build_output_filename(config, c, 1), "0002-raw.mp4");
}

// A dot alone says nothing: ".mp4" goes on unless the last component already ends in the
// extension of a container the render writes.
TEST(Naming, Mp4IsAddedUnlessTheNameEndsInARenderContainer) {
  struct Case {
    std::string pattern;
    std::string expected;
  };
  // Extensions match without regard to case (".MP4" is kept) and only in the last path component;
  // ".webm" and a bare trailing dot both get ".mp4" after them.
  const Case cases[] = {
      {"Summer v1.2 {index}", "Summer v1.2 0001.mp4"},
      {"v1.2/ad_{index}", "v1.2/ad_0001.mp4"},
      {"ad_{index}.mp4", "ad_0001.mp4"},
      {"ad_{index}.mov", "ad_0001.mov"},
      {"ad_{index}.mkv", "ad_0001.mkv"},
      {"ad_{index}.m4v", "ad_0001.m4v"},
      {"ad_{index}.avi", "ad_0001.avi"},
      {"AD_{index}.MP4", "AD_0001.MP4"},
      {"ad_{index}.webm", "ad_0001.webm.mp4"},  // not a container the render can fill
      {"ad_{index}.", "ad_0001..mp4"},
      {"ad.mov/{index}", "ad.mov/0001.mp4"},  // the folder's extension is not the file's
      {".mp4", ".mp4"},
  };
  for (const auto& c : cases) {
    GenerateConfig config;
    config.naming_pattern = c.pattern;
    EXPECT_EQ(build_output_filename(config, {}, 0), c.expected) << c.pattern;
  }
  // A dot inside a section part does not count, because the whole name ends in "card" and so gets
  // ".mp4".
  GenerateConfig config = worked_example("{index}_{sections}");
  config.sections[0].clips[0].display_name = "v1.2 intro.mp4";
  EXPECT_EQ(build_output_filename(config, c0, 0),
            "0001_Hook-v1.2 intro-BigSale_Body-demo-OfferA_CTA-end card.mp4");
}

TEST(Naming, NoSectionsGivesEmptySectionsAndRaw) {
  GenerateConfig config;
  config.naming_pattern = "{index}_{sections}_{variant}";
  // With no sections, {sections} is empty, which leaves two underscores side by side, and
  // {variant} is "raw".
  EXPECT_EQ(build_output_filename(config, {}, 0), "0001__raw.mp4");
}

TEST(Naming, IndexIsPaddedButNeverCut) {
  GenerateConfig config;
  config.naming_pattern = "{index}";
  // The number written is index + 1 with at least four digits: 8 gives 0009, and 9999 gives 10000,
  // which is not cut.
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
  // Only the exact lowercase tokens in braces are replaced; anything else, an unclosed brace
  // included, stays literal, and every occurrence of a token is filled.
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
  // This pins the order of replacement: {index} is filled before section names are inserted, and
  // {variant} is filled after.
  GenerateConfig config = worked_example("{sections}");
  config.sections[0].name = "H{variant}";
  config.sections[2].name = "C{index}";
  // {variant} from a section name is replaced in the later step; {index} stays literal.
  EXPECT_EQ(build_output_filename(config, c0, 0),
            "HBigSale_OfferA-intro-BigSale_Body-demo-OfferA_C{index}-end card.mp4");
  config.sections[2].name = "C.T.A";  // a dot that is no container's extension
  EXPECT_EQ(build_output_filename(config, c0, 0),
            "HBigSale_OfferA-intro-BigSale_Body-demo-OfferA_C.T.A-end card.mp4");
}

TEST(Naming, SanitizeName) {
  struct Case {
    std::string in, out;
  };
  // Keeps ASCII letters, digits, "_" and "-" and drops everything else, accented letters, dots and
  // separators included; an empty result becomes "Variant".
  const Case cases[] = {
      {"Big Sale!", "BigSale"}, {"Offer_A-2", "Offer_A-2"}, {"Café Olé", "CafOl"},
      {"!!! ???", "Variant"},   {"ÉÀ", "Variant"},          {"", "Variant"},
      {"a.b/c\\d", "abcd"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_name(c.in), c.out) << c.in;
}

TEST(Naming, UnsanitisableVariantIsWrittenVariantButRecordKeepsRaw) {
  GenerateConfig config = worked_example("{variant}");
  // The clip variant sanitizes to nothing, so "Variant" is written in its place, next to OfferA.
  config.sections[0].clips[0].text_variants[0].name = "¡¿!";
  EXPECT_EQ(build_output_filename(config, c0, 0), "Variant_OfferA.mp4");
}

// n copies of a three-byte character (U+6F22).
std::string cjk(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += "\xE6\xBC\xA2";
  return out;
}

TEST(Naming, EqualNamesInOneRunGetASuffixInCombinationOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> claimed;
    std::vector<std::string> given;
  };
  // The suffix goes before the last dot of the last component, or at its end if it has no dot;
  // clashes are judged on the whole path folded for case, so names in another folder never clash.
  // Traced: x.mp4, x.mp4, x_2.mp4 gives x.mp4, x_2.mp4, and then x_2.mp4 is taken, so x_2_2.mp4.
  // Length: 251 a's and .mp4 are 255 bytes; _2 would make 257, so two a's go. With "a", 83
  // three-byte characters and .mp4 (254 bytes), _2 makes 256, so one whole character goes, giving
  // 253.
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
      // A name that fits the folder still fits with its suffix: the stem gives way.
      {"255 bytes",
       {std::string(251, 'a') + ".mp4", std::string(251, 'a') + ".mp4"},
       {std::string(251, 'a') + ".mp4", std::string(249, 'a') + "_2.mp4"}},
      {"255 bytes in a folder",
       {"f/" + std::string(251, 'a') + ".mp4", "f/" + std::string(251, 'a') + ".mp4"},
       {"f/" + std::string(251, 'a') + ".mp4", "f/" + std::string(249, 'a') + "_2.mp4"}},
      {"never half a character",  // "a", 83 three-byte characters and ".mp4": 254 bytes
       {"a" + cjk(83) + ".mp4", "a" + cjk(83) + ".mp4"},
       {"a" + cjk(83) + ".mp4", "a" + cjk(82) + "_2.mp4"}},
      // A folder that ignores case holds one file for both.
      {"names differing in case only",
       {"S0-Clip.mp4", "S0-clip.mp4", "s0-CLIP.MP4"},
       {"S0-Clip.mp4", "S0-clip_2.mp4", "s0-CLIP_3.MP4"}},
      {"a suffix differing in case only",
       {"ad.mp4", "AD.mp4", "ad_2.MP4"},
       {"ad.mp4", "AD_2.mp4", "ad_2_2.MP4"}},
      {"case in a folder part", {"Hook/ad.mp4", "hook/AD.mp4"}, {"Hook/ad.mp4", "hook/AD_2.mp4"}},
      {"Latin-1 and Latin Extended-A letters",
       {"\xC3\x89"
        "t\xC3\xA9.mp4",
        "\xC3\xA9T\xC3\x89.mp4",
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA.mp4",
        "\xC5\x82\xC3\x93"
        "D\xC5\xB9.mp4",
        "\xC5\xB8.mp4", "\xC3\xBF.mp4"},
       {"\xC3\x89"
        "t\xC3\xA9.mp4",
        "\xC3\xA9T\xC3\x89_2.mp4",
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA.mp4",
        "\xC5\x82\xC3\x93"
        "D\xC5\xB9_2.mp4",
        "\xC5\xB8.mp4", "\xC3\xBF_2.mp4"}},
      {"Greek and Cyrillic letters",
       {"\xCE\xA3\xCE\xA9.mp4", "\xCF\x83\xCF\x89.mp4", "\xD0\x9A\xD0\x81.mp4",
        "\xD0\xBA\xD1\x91.mp4"},
       {"\xCE\xA3\xCE\xA9.mp4", "\xCF\x83\xCF\x89_2.mp4", "\xD0\x9A\xD0\x81.mp4",
        "\xD0\xBA\xD1\x91_2.mp4"}},
      // Unicode's case folding, well past the blocks a table by hand would cover.
      {"letters of every script",
       {"Ảnh.mp4", "ảnh.mp4", "Ǆ.mp4", "ǆ.mp4", "ǅ.mp4", "Ա.mp4",  "ա.mp4", "Ａ.mp4",
        "ａ.mp4",  "Ӏ.mp4",   "ӏ.mp4", "Ͱ.mp4", "ͱ.mp4", "Ϳ.mp4", "ϳ.mp4", "Ϗ.mp4",
        "ϗ.mp4",   "Ϻ.mp4",   "ϻ.mp4", "Ͻ.mp4", "ͻ.mp4", "𐐀.mp4",  "𐐨.mp4"},
       {"Ảnh.mp4",  "ảnh_2.mp4", "Ǆ.mp4",   "ǆ_2.mp4", "ǅ_3.mp4", "Ա.mp4",  "ա_2.mp4", "Ａ.mp4",
        "ａ_2.mp4", "Ӏ.mp4",     "ӏ_2.mp4", "Ͱ.mp4",   "ͱ_2.mp4", "Ϳ.mp4", "ϳ_2.mp4", "Ϗ.mp4",
        "ϗ_2.mp4",  "Ϻ.mp4",     "ϻ_2.mp4", "Ͻ.mp4",   "ͻ_2.mp4", "𐐀.mp4",  "𐐨_2.mp4"}},
      // Full folding: one letter may fold to several, so "ß" meets "ss".
      {"a letter folding to two", {"Straße.mp4", "STRASSE.mp4"}, {"Straße.mp4", "STRASSE_2.mp4"}},
      {"other characters compared as they are",
       {"\xC3\x97.mp4", "\xC3\xB7.mp4", "\xE6\xBC\xA2.mp4", "\xE6\xBC\xA2.MP4", "\xFF.mp4",
        "\xFF.mp4"},
       {"\xC3\x97.mp4", "\xC3\xB7.mp4", "\xE6\xBC\xA2.mp4", "\xE6\xBC\xA2_2.MP4", "\xFF.mp4",
        "\xFF_2.mp4"}},
      {"too long already: left to fail as it is",
       {std::string(300, 'a') + ".mp4", std::string(300, 'a') + ".mp4"},
       {std::string(300, 'a') + ".mp4", std::string(300, 'a') + "_2.mp4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh RunFileNames, so claims from one case never clash with the next.
    RunFileNames names;
    std::vector<std::string> given;
    for (const auto& n : c.claimed) given.push_back(names.claim(n));
    EXPECT_EQ(given, c.given);
  }
}

// Every capital of the Greek and Cyrillic stretches that case-ignoring folders fold but a table
// of the common blocks misses meets its small letter: Cyrillic U+04C0-U+04CD, Greek U+0370,
// U+0372, U+0376, U+037F, U+03CF, U+03D8-U+03EE, U+03F7, U+03F9, U+03FA, U+03FD-U+03FF.
TEST(Naming, FoldCaseMeetsEachCapitalWithItsSmallLetter) {
  // Each pair is a capital and its small letter; the two loops add the runs where capital and
  // small letter alternate, capital first.
  std::vector<std::pair<char32_t, char32_t>> pairs{
      {0x04C0, 0x04CF}, {0x0370, 0x0371}, {0x0372, 0x0373}, {0x0376, 0x0377},
      {0x037F, 0x03F3}, {0x03CF, 0x03D7}, {0x03F7, 0x03F8}, {0x03F9, 0x03F2},
      {0x03FA, 0x03FB}, {0x03FD, 0x037B}, {0x03FE, 0x037C}, {0x03FF, 0x037D}};
  for (char32_t c = 0x04C1; c <= 0x04CD; c += 2) pairs.emplace_back(c, c + 1);
  for (char32_t c = 0x03D8; c <= 0x03EE; c += 2) pairs.emplace_back(c, c + 1);
  auto text = [](char32_t c) {
    std::string out;
    utf8::append(out, c);
    return out + ".mp4";
  };
  for (const auto& [capital, small] : pairs) {
    SCOPED_TRACE(::testing::Message() << std::hex << "U+" << static_cast<unsigned>(capital));
    EXPECT_EQ(fold_case(text(capital)), fold_case(text(small)));
    // Small letters must come out unchanged, so folding maps each pair to the small form.
    EXPECT_EQ(fold_case(text(small)), text(small));
  }
}

TEST(Naming, DisplayNameStem) {
  struct Case {
    std::string in, out;
  };
  // The stem is the last component after "/", "\" or a drive colon, without its last extension; a
  // leading dot is no extension, a trailing separator and "." components are passed over, and ".."
  // or a bare drive gives an empty stem.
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
  // A display name that climbs folders still yields only its last stem, so no separator reaches
  // the section part.
  config.sections[0].clips[0].display_name = "../../etc/passwd.mp4";
  EXPECT_EQ(pick_name_parts(config, c0)[0], "Hook-passwd-BigSale");
}

TEST(Naming, JoinOutputPath) {
  // A trailing separator on the folder is not doubled, and ".." inside a component, as in "a..b",
  // is allowed.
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
  // Refused: an absolute name, and any name with a ".." component, whether it starts the name,
  // follows a folder or stands alone.
  const Case cases[] = {{"/etc/x.mp4"}, {"../x.mp4"}, {"Hook/../../x.mp4"}, {".."}, {"a/.."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto joined = join_output_path("/out", c.name);
    ASSERT_FALSE(joined.ok()) << c.name;
    EXPECT_EQ(joined.error(), "Failed to prepare output file " + c.name +
                                  ": the name leads outside the output folder");
  }
}

TEST(Naming, SectionNameCanClimbAndIsRefusedAtTheJoin) {
  GenerateConfig config = worked_example("{sections}");
  // Section names are not sanitized, so the built name keeps "../"; the refusal comes only when
  // the name is joined to the folder.
  config.sections[0].name = "../Hook";
  std::string name = build_output_filename(config, c0, 0);
  EXPECT_EQ(name, "../Hook-intro-BigSale_Body-demo-OfferA_CTA-end card.mp4");
  EXPECT_FALSE(join_output_path("/out", name).ok());
}

}  // namespace
}  // namespace morvale
