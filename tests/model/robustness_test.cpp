// Bad input never crashes the text readers: truncated documents, random bytes and mutated
// documents, each giving a record or one error whose position lies inside the text. Run under
// AddressSanitizer and UBSan by tests/model/run_sanitized.sh.

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "model/records.hpp"

namespace morvale {
namespace {

// Feeds broken text to every text reader and requires each call to return either a record or an
// error ending in " at line N column M" that points inside the text. The corpus holds five
// documents that read successfully. The tests cut them at every length, mutate them at random,
// generate random bytes and build very deep nesting. read_everything is the shared check for all
// of them. Any text that parses must also survive a compact write and parse back equal, and must
// be read by the value readers without crashing. Fixed seeds make each run repeatable.
const std::vector<std::string>& corpus() {
  static const std::vector<std::string> docs = {
      R"({"notifications":[{"id":"n1","title":"Hello","body":"B\n\u00e9\ud83d\ude00","kind":"update",)"
      R"("display":"modal","cta_label":"Go","cta_url":"https://x.test/?a=1&b=\"2\"","date":"2026-01-01"},)"
      R"(["n2","T","","info","banner",null,null,null]],"meta":{"v":[1,-2.5e-3,1E+2,true,false,null,{}]}})",
      "{\n  \"dismissed\": [\n    \"n1\",\n    \"n\\\\2\"\n  ]\n}",
      "{\r\n\t\"demo_loaded\": true,\r\n\t\"demo_generated\": false,\r\n\t\"own_project_started\": "
      "true\r\n}",
      "[true,false,false,true]",
      R"({"sections":[{"id":"s","name":"Hook","clips":[["/a.mp4","a.mp4",0.5,null,[]]],"text_variants":[{"id":"v",)"
      R"("name":"Big","layers":[["l","Hi","mono",700,"left",84,50,50,0,"#fff",100,0,false,true,false,)"
      R"({"family":"F","ass_family":"F","files":["/f.ttf"],"weights":[400],"scale":1.2}]]}]}],"output_dir":"/o",)"
      R"("naming_pattern":"{index}","target_width":1920,"target_height":1080,"scale_mode":{"cover":null},)"
      R"("thumbnail_path":null,"audio_settings":{"music_path":"/m.mp3","music_volume":80,"original_volume":100,)"
      R"("fade_out":true,"music_behavior":"trim"}})",
  };
  return docs;
}

// Runs every reader on the text and checks each failure names a position inside it.
void read_everything(const std::string& text) {
  // Anchored at the end of the message, so each error must end with exactly one position.
  static const std::regex position(R"( at line (\d+) column (\d+)$)");
  std::vector<std::string> errors;
  // A generic lambda, so results of every record type and the parse result can be collected alike.
  auto collect = [&](const auto& r) {
    if (!r.ok()) errors.push_back(r.error());
  };
  collect(app_notification_from_json(text));
  collect(notifications_reply_from_json(text));
  collect(notifications_state_from_json(text));
  collect(onboarding_state_from_json_text(text));
  // Parse failures are collected too, so the parser's own errors must carry a valid position.
  auto value = json::parse(text);
  collect(value);
  if (value.ok()) {
    // Readers from a value must not crash on any value either; their errors have no position.
    (void)generate_config_from_json(*value);
    (void)combination_records_from_json(*value);
    (void)onboarding_state_from_json(*value);
    // Writing a parsed value compactly and parsing it again must give an equal value.
    EXPECT_EQ(json::parse(json::to_compact(*value)).value(), *value);
  }
  std::vector<size_t> line_lengths{0};
  for (char c : text) {
    if (c == '\n') {
      line_lengths.push_back(0);
    } else {
      ++line_lengths.back();
    }
  }
  for (const auto& e : errors) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(e, m, position)) << e;
    const size_t line = std::stoul(m[1]);
    const size_t column = std::stoul(m[2]);
    // Lines count from 1. A column may equal the line's length, which points just past its last
    // byte; for "[1," the column may be at most 3.
    ASSERT_GE(line, 1u) << e;
    ASSERT_LE(line, line_lengths.size()) << e;
    EXPECT_LE(column, line_lengths[line - 1]) << e;
  }
}

// Index 0 is a notifications reply, 1 a dismissed store, 2 and 3 onboarding flags in object form
// with CRLF and tabs and in four-element array form, and 4 a generate config read through a value.
// Document 2 lacks add_section_tooltip_shown and still reads.
TEST(Robustness, TheCorpusReads) {
  EXPECT_TRUE(notifications_reply_from_json(corpus()[0]).ok());
  EXPECT_TRUE(notifications_state_from_json(corpus()[1]).ok());
  EXPECT_TRUE(onboarding_state_from_json_text(corpus()[2]).ok());
  EXPECT_TRUE(onboarding_state_from_json_text(corpus()[3]).ok());
  auto config = json::parse(corpus()[4]);
  ASSERT_TRUE(config.ok()) << config.error();
  auto read = generate_config_from_json(*config);
  EXPECT_TRUE(read.ok()) << read.error();
}

// n stops below the full size, so every proper prefix, including the empty string, is tried, and
// none may parse.
TEST(Robustness, EveryTruncationFailsWithAPosition) {
  for (const auto& doc : corpus()) {
    for (size_t n = 0; n < doc.size(); ++n) {
      const std::string prefix = doc.substr(0, n);
      read_everything(prefix);
      EXPECT_FALSE(json::parse(prefix).ok()) << prefix;
    }
  }
}

TEST(Robustness, RandomBytesNeverCrash) {
  // A fixed seed keeps the generated inputs the same on every run.
  std::mt19937 rng(20260101);
  // JSON punctuation, digits, the letters of the literals, a control byte, DEL, a UTF-8 pair and a
  // byte that never occurs in UTF-8.
  const std::string alphabet = "{}[],:\"\\/ \t\r\n-+.eE0123456789truefalsnbu\x01\x7f\xc3\xa9\xff";
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 63 bytes, so the empty text is included.
    std::string text(rng() % 64, '\0');
    for (auto& c : text) {
      // Odd iterations use any byte value, and even ones draw from the alphabet to reach deeper
      // into the parser.
      c = (i % 2) ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % alphabet.size()];
    }
    read_everything(text);
  }
}

TEST(Robustness, MutatedDocumentsNeverCrash) {
  std::mt19937 rng(7);
  for (const auto& doc : corpus()) {
    for (int i = 0; i < 600; ++i) {
      std::string text = doc;
      // Each mutant gets one to four edits, all applied to the same copy.
      for (int k = 0, edits = 1 + static_cast<int>(rng() % 4); k < edits; ++k) {
        const size_t at = rng() % text.size();
        switch (rng() % 3) {
          case 0:
            text[at] = static_cast<char>(rng() & 0xFF);
            break;
          case 1:
            // Erases one to three bytes; std::string::erase stops at the end of the text.
            text.erase(at, 1 + rng() % 3);
            break;
          default:
            // Inserts one of nine structural characters picked from the string literal.
            text.insert(at, 1, "[{\"]},:0\\"[rng() % 9]);
        }
        // Keeps the text non-empty, so the next rng() % text.size() never divides by zero.
        if (text.empty()) text = "{";
      }
      read_everything(text);
    }
  }
}

// Each opening pattern is repeated until the text is at least 200,000 bytes and is never closed.
// It is tried at the top level, under both known keys and inside an extra array, so every reader
// must reject it without running out of stack.
TEST(Robustness, DeepNestingInEveryPosition) {
  // open is a std::string built from each literal, so it can be appended repeatedly.
  for (const std::string open : {"[", "{\"a\":", "[{\"b\":"}) {
    std::string deep;
    while (deep.size() < 200'000) deep += open;
    read_everything(deep);
    read_everything(R"({"notifications":)" + deep);
    read_everything(R"({"dismissed":)" + deep);
    read_everything("[" + deep);
  }
}

}  // namespace
}  // namespace morvale
