// The setup hook and the state registry, without a window.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "commands/media.hpp"
#include "lib.hpp"
#include "platform/log.hpp"
#include "support/log_records.hpp"

namespace morvale {
namespace {

// manage stores a value only when its type has no slot yet and says whether it did. A second value
// of the same type is dropped, and get gives nullptr for a type never stored.
TEST(StateRegistry, TheFirstRegistrationOfATypeWins) {
  host::StateRegistry registry;
  EXPECT_EQ(registry.get<AppState>(), nullptr);
  EXPECT_TRUE(registry.manage(AppState{"first-ffmpeg", "first-ffprobe"}));
  EXPECT_FALSE(registry.manage(AppState{"second-ffmpeg", "second-ffprobe"}));
  EXPECT_EQ(registry.get<AppState>()->ffmpeg_path, "first-ffmpeg");
  EXPECT_TRUE(registry.manage(std::string("another type")));
  EXPECT_EQ(*registry.get<std::string>(), "another type");
}

TEST(Setup, RegistersBothToolPathsAndAClearedFlagAndLogsThem) {
  // Captures the records of the "app_lib" logger, one "level|logger|message" line each.
  testing::LogRecords records("app_lib");
  host::Application app(build_context());
  EXPECT_TRUE(setup(app).ok());
  // The text is taken before the second setup run, so the comparison below covers only the first
  // run's records.
  const std::string logged = records.text();

  auto state = app.state().get<AppState>();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->ffmpeg_path, resolve_binary_path("ffmpeg"));
  EXPECT_EQ(state->ffprobe_path, resolve_binary_path("ffprobe"));
  EXPECT_FALSE(state->cancel_flag->load());
  // The two spaces after "ffmpeg" line its path up with the ffprobe line. Both paths appear in
  // their quoted, escaped form.
  EXPECT_EQ(logged,
            "info|app_lib|ffmpeg  path: " + log::quoted_escaped(state->ffmpeg_path.string()) +
                "\ninfo|app_lib|ffprobe path: " +
                log::quoted_escaped(state->ffprobe_path.string()) + "\n");

  // A second run of the hook keeps the first state, flag included.
  state->cancel_flag->store(true);
  EXPECT_TRUE(setup(app).ok());
  // Getting the same pointer back shows the registry kept the first object rather than replacing
  // it.
  EXPECT_EQ(app.state().get<AppState>(), state);
  EXPECT_TRUE(app.state().get<AppState>()->cancel_flag->load());
}

TEST(Setup, WithNoSinkNothingIsWritten) {
  auto logger = log::logger("app_lib");
  // The test only means something if no sink is attached; setup must then still succeed with
  // nowhere to write.
  ASSERT_TRUE(logger->sinks().empty());
  host::Application app(build_context());
  EXPECT_TRUE(setup(app).ok());
}

TEST(QuotedForm, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(log::quoted_escaped("/usr/bin/ffmpeg"), "\"/usr/bin/ffmpeg\"");
  EXPECT_EQ(log::quoted_escaped("C:\\tools\\ffmpeg.exe"), "\"C:\\\\tools\\\\ffmpeg.exe\"");
  EXPECT_EQ(log::quoted_escaped("a \"b\"\n\t\x01"), "\"a \\\"b\\\"\\n\\t\\u{1}\"");
}

TEST(StaticConfiguration, IdentityAndWindow) {
  EXPECT_EQ(config::identifier, "com.tallowick.morvale");
  EXPECT_EQ(config::version, "0.5.0");
  EXPECT_EQ(config::description, "Morvale \u2014 modular video ad generator");
  // size() counts bytes, and in UTF-8 the dash takes three: 8 for "Morvale ", plus 3, plus 27 for
  // " modular video ad generator", gives 38.
  EXPECT_EQ(config::description.size(), 38u);
  auto context = build_context();
  EXPECT_EQ(context.window.label, "main");
  EXPECT_EQ(context.window.title, "Morvale");
  EXPECT_EQ(context.window.start_page, "index.html");
  EXPECT_EQ(context.window.width, 1200);
  EXPECT_EQ(context.window.height, 800);
  EXPECT_EQ(context.window.min_width, 900);
  EXPECT_EQ(context.window.min_height, 600);
  EXPECT_EQ(config::default_window_icon().size(), 4096u);
}

// The window paints the page's background before the page does: the same colour as the theme's
// token and the start page's own.
TEST(StaticConfiguration, TheWindowsBackgroundIsThePagesTheme) {
  // The path is found from this source file's own location, so the check reads the UI sources of
  // the tree the test was built from.
  const auto ui = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "ui";
  auto text_of = [](const std::filesystem::path& file) {
    // A file that cannot be opened reads as empty text, so the find below fails the check instead
    // of throwing.
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string background(config::main_window.background);
  EXPECT_EQ(background, "#0b0b0c");
  // The CSS token must be declared with exactly this spacing and a closing semicolon; the start
  // page only needs the "background: " text with the colour.
  EXPECT_NE(text_of(ui / "src" / "index.css").find("--background: " + background + ";"),
            std::string::npos);
  EXPECT_NE(text_of(ui / "index.html").find("background: " + background), std::string::npos);
}

}  // namespace
}  // namespace morvale
