// The one message shape between the page and the host.

#include "host/bridge.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fixtures.hpp"

namespace morvale::host {
namespace {

// The texts below are what the page's bridge posts: JSON.stringify({id, cmd, args}) with args
// already JSON.stringify'd on its own.
TEST(BridgeMessage, ReadsIdCommandAndArguments) {
  // args arrives as a JSON string holding JSON text, so it is parsed a second time into call.args.
  auto m =
      parse_bridge_message(R"({"id":7,"cmd":"load_project","args":"{\"path\":\"/a.vcproj\"}"})");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(json::to_compact(m->id), "7");
  EXPECT_EQ(m->call.name, "load_project");
  EXPECT_EQ(m->refusal, std::nullopt);
  ASSERT_TRUE(m->call.args.has_value());
  EXPECT_EQ(json::to_compact(*m->call.args), R"({"path":"/a.vcproj"})");
}

// An absent or null args becomes an empty object. A message marked "bytes" keeps no args at all,
// yet it is still not refused.
TEST(BridgeMessage, MissingArgumentsAreAnEmptyObjectAndBytesAreNoObject) {
  auto none = parse_bridge_message(R"({"id": 1, "cmd": "get_ffmpeg_version"})");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(json::to_compact(*none->call.args), "{}");
  auto null_args = parse_bridge_message(R"({"id": 1, "cmd": "get_ffmpeg_version", "args": null})");
  EXPECT_EQ(json::to_compact(*null_args->call.args), "{}");
  auto bytes = parse_bridge_message(R"({"id": 2, "cmd": "load_project", "bytes": true})");
  ASSERT_TRUE(bytes.ok());
  EXPECT_FALSE(bytes->call.args.has_value());
  EXPECT_EQ(bytes->refusal, std::nullopt);
}

// JSON.stringify escapes a lone surrogate instead of failing; the call is then run with U+FFFD
// in its place, wherever it stands.
TEST(BridgeMessage, LoneSurrogatesReadAsReplacementCharacters) {
  // Each case is the posted text, the command name expected and the args expected in compact form.
  // A valid surrogate pair still decodes to its four-byte character. In the last case the
  // surrogate is in cmd, which is escaped only once because it is not nested in args.
  const struct {
    const char* text;
    const char* name;
    const char* args;
  } cases[] = {
      {R"({"id":7,"cmd":"x","args":"{\"p\":\"\\ud800\"}"})", "x", "{\"p\":\"\xEF\xBF\xBD\"}"},
      {R"({"id":7,"cmd":"x","args":"{\"p\":\"a\\udc00\\ud83d\\ude00\"}"})", "x",
       "{\"p\":\"a\xEF\xBF\xBD\xF0\x9F\x98\x80\"}"},
      {R"({"id":7,"cmd":"x","args":"{\"\\udbff\":[\"\\ud800\\ud800\"]}"})", "x",
       "{\"\xEF\xBF\xBD\":[\"\xEF\xBF\xBD\xEF\xBF\xBD\"]}"},
      {R"({"id":7,"cmd":"x\ud800","args":"{}"})", "x\xEF\xBF\xBD", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto m = parse_bridge_message(c.text);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->refusal, std::nullopt);
    EXPECT_EQ(json::to_compact(m->id), "7");
    EXPECT_EQ(m->call.name, c.name);
    ASSERT_TRUE(m->call.args.has_value());
    EXPECT_EQ(json::to_compact(*m->call.args), c.args);
  }
}

// A message with an id is always answered: what cannot be run is refused with a text.
TEST(BridgeMessage, ACallThatCannotRunIsRefusedUnderItsId) {
  // The inner text is {"project": (11 characters) followed by 200 '[', so the refusal's column 139
  // falls on the 128th '['.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  std::string deep_message = R"({"id":3,"cmd":"save_project","args":"{\"project\":)";
  deep_message += deep + R"(}"})";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"id":3})", "Malformed bridge message: no command name"},
      {R"({"id":3,"cmd":5,"args":"{}"})", "Malformed bridge message: no command name"},
      {deep_message,
       "invalid args for command `save_project`: recursion limit exceeded at line 1 column 139"},
      {R"({"id":3,"cmd":"x","args":"{"})",
       "invalid args for command `x`: EOF while parsing an object at line 1 column 1"},
      {R"({"id":3,"cmd":"x","args":{"p":1}})",
       "invalid args for command `x`: the arguments are not JSON text"},
      {R"({"id":3,"cmd":"x","args":"\"\\u12\""})",
       "invalid args for command `x`: EOF while parsing a string at line 1 column 6"},
  };
  // ok() stays true for a refusal; the refusal text is what gets answered under the id.
  for (const auto& [text, refusal] : cases) {
    SCOPED_TRACE(text);
    auto m = parse_bridge_message(text);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(json::to_compact(m->id), "3");
    EXPECT_EQ(m->refusal, refusal);
  }
}

// Without an id there is nobody to answer; the text is only logged.
TEST(BridgeMessage, WithoutAnIdThereIsNothingToAnswer) {
  // A missing or null id, or a top level that is not an object, makes the parse fail instead of
  // producing a refusal.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"cmd": "x"})", "Malformed bridge message: no id"},
      {R"({"id": null, "cmd": "x"})", "Malformed bridge message: no id"},
      {R"([1, "x"])", "Malformed bridge message: no id"},
  };
  for (const auto& [text, error] : cases) {
    auto m = parse_bridge_message(text);
    ASSERT_FALSE(m.ok()) << text;
    EXPECT_EQ(m.error(), error) << text;
  }
  // Text that is not JSON fails with the fixed prefix followed by the parser's own message.
  auto broken = parse_bridge_message("{");
  ASSERT_FALSE(broken.ok());
  EXPECT_TRUE(broken.error().starts_with("Malformed bridge message: ")) << broken.error();
}

// The payload text is spliced in as JSON, not quoted again. ok=true puts it under "value" and
// ok=false under "error"; an event's name becomes a JSON string and its payload stays raw.
TEST(BridgeScripts, DeliverAnswersAndEventsAsJson) {
  EXPECT_EQ(answer_script(json::Value(3), Answer{true, R"({"a":[1,2]})"}),
            R"(window.__morvale_receive({"id":3,"ok":true,"value":{"a":[1,2]}});)");
  EXPECT_EQ(answer_script(json::Value(4), Answer{false, R"("Command x not found")"}),
            R"(window.__morvale_receive({"id":4,"ok":false,"error":"Command x not found"});)");
  EXPECT_EQ(
      event_script("generation-progress", R"({"current":1,"total":4,"current_file":"a.mp4"})"),
      R"(window.__morvale_event("generation-progress",{"current":1,"total":4,"current_file":"a.mp4"});)");
}

TEST(BridgeScripts, TheInjectedScriptKnowsTheAssetAddress) {
  // The "@ASSET_BASE@" marker in the script is replaced by the address as a quoted JS string.
  auto script = bridge_script("http://127.0.0.1:4321/abc/");
  EXPECT_NE(script.find(R"(var assetBase = "http://127.0.0.1:4321/abc/";)"), std::string::npos);
  EXPECT_EQ(script.find("@ASSET_BASE@"), std::string::npos);
  EXPECT_NE(script.find("messageHandlers.morvale"), std::string::npos);
}

// tests/bridge runs src/host/bridge.js in node; this holds the host to that very text.
TEST(BridgeScripts, TheInjectedScriptIsTheBridgeFileWithTheAssetAddress) {
  // Only the first marker is replaced. The address contains a quote, so this checks that
  // bridge_script escapes it the same way.
  std::string expected =
      testing::read_file(std::filesystem::path(MORVALE_SOURCE_DIR) / "src/host/bridge.js");
  const std::string marker = "@ASSET_BASE@";
  ASSERT_NE(expected.find(marker), std::string::npos);
  expected.replace(expected.find(marker), marker.size(), R"("http://127.0.0.1:4321/a\"b/")");
  EXPECT_EQ(bridge_script(R"(http://127.0.0.1:4321/a"b/)"), expected);
}

// Needs the morvale scheme, a host of exactly "localhost" and a path starting with "/". A bare
// origin without the slash, a host that only begins with "localhost", and other schemes are all
// rejected.
TEST(AppPage, OnlyTheAppsOwnOrigin) {
  EXPECT_TRUE(is_app_page("morvale://localhost/index.html"));
  EXPECT_TRUE(is_app_page("morvale://localhost/"));
  EXPECT_FALSE(is_app_page("morvale://localhost"));
  EXPECT_FALSE(is_app_page("morvale://localhost.evil.com/index.html"));
  EXPECT_FALSE(is_app_page("morvale://other/index.html"));
  EXPECT_FALSE(is_app_page("https://localhost/index.html"));
  EXPECT_FALSE(is_app_page("about:blank"));
}

}  // namespace
}  // namespace morvale::host
