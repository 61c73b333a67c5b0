// The allow-list of plugin commands for window "main" and the file-system scope.

#include "config/permissions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "host/plugins.hpp"
#include "support/fixtures.hpp"

namespace morvale {
namespace {

// The twelve per-plugin counts add up to the 106 keys checked first (7 + 5 + 4 + 11 + 5 + 22 + 8 +
// 1 + 2 + 11 + 4 + 26 = 106). Adding, dropping or moving a command therefore changes the total,
// the counts, or both.
TEST(AllowList, HoldsTheGrantedCommandsOnceEach) {
  auto granted = config::granted_commands();
  EXPECT_EQ(granted.size(), 106u);
  // A set keeps one copy of each key, so equal sizes mean no key is listed twice.
  std::set<std::string_view> unique(granted.begin(), granted.end());
  EXPECT_EQ(unique.size(), granted.size());
  std::map<std::string, int> per_plugin;
  for (auto key : granted) {
    // ASSERT ends the test at the first key without the prefix, because the substring below counts
    // on those seven characters being there.
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    // The plugin name is the text between the seven-character "plugin:" prefix and the first '|'.
    // For "plugin:fs|exists" the '|' is at index 9, so substr(7, 2) gives "fs". A key with no '|'
    // would give npos - 7, and substr would clamp that to the rest of the key.
    per_plugin[std::string(key.substr(7, key.find('|') - 7))]++;
  }
  // The map is compared as a whole, so any plugin that is missing, extra or counted differently
  // fails here.
  EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 7},
                                                    {"dialog", 5},
                                                    {"event", 4},
                                                    {"fs", 11},
                                                    {"image", 5},
                                                    {"menu", 22},
                                                    {"path", 8},
                                                    {"resources", 1},
                                                    {"shell", 2},
                                                    {"tray", 11},
                                                    {"webview", 4},
                                                    {"window", 26}}));
}

// One row of the decision table: the command key, the window label that asks for it, and whether
// the call must be let through.
struct Decision {
  const char* key;
  const char* window;
  bool allowed;
};

// The rows show that matching is exact on both key and window. Case changes in the label or the
// plugin name, a trailing space, or a key without "plugin:" are all refused. Unlisted commands of
// granted plugins are refused too (fs remove and write_file, window close, shell spawn), and so
// are plugins with no grant at all.
TEST(AllowList, DecidesByExactKeyAndWindow) {
  const Decision cases[] = {
      {"plugin:dialog|open", "main", true},
      {"plugin:dialog|save", "main", true},
      {"plugin:shell|open", "main", true},
      {"plugin:shell|execute", "main", true},
      {"plugin:fs|exists", "main", true},
      {"plugin:event|listen", "main", true},
      {"plugin:fs|scope-app-recursive", "main", true},
      {"plugin:dialog|open", "other", false},
      {"plugin:dialog|open", "Main", false},
      {"plugin:fs|remove", "main", false},
      {"plugin:fs|write_file", "main", false},
      {"plugin:window|close", "main", false},
      {"plugin:Dialog|open", "main", false},
      {"plugin:dialog|open ", "main", false},
      {"dialog|open", "main", false},
      {"plugin:shell|spawn", "main", false},
      {"plugin:http|fetch", "main", false},
  };
  // The streamed key and window name the failing row in the test output.
  for (const auto& c : cases)
    EXPECT_EQ(config::is_command_allowed(c.key, c.window), c.allowed) << c.key << " " << c.window;
}

// plugin_refusal gives the refusal text only when is_command_allowed would say no. The text
// carries the key and the window label verbatim; an allowed command gives nullopt.
TEST(AllowList, RefusalTextNamesCommandAndWindow) {
  EXPECT_EQ(host::plugin_refusal("plugin:fs|remove", "main"),
            "Command plugin:fs|remove not allowed on window main");
  EXPECT_EQ(host::plugin_refusal("plugin:dialog|open", "other"),
            "Command plugin:dialog|open not allowed on window other");
  EXPECT_EQ(host::plugin_refusal("plugin:dialog|open", "main"), std::nullopt);
}

// These are the folder values the "$NAME" patterns expand to. The video folder keeps a trailing
// slash, yet a file directly inside it must still match.
const config::ScopeFolders folders{
    .home = "/home/ana",
    .desktop = "/home/ana/Desktop",
    .document = "/mnt/docs",
    .download = "",  // unknown: names nothing
    .video = "/media/videos/",
    .app_cache = "/srv/cache/ana/com.tallowick.morvale",
};

// The scope is exactly these seven patterns in this order: five user folders, the fixed /tmp tree
// and the app's own cache folder.
TEST(FsScope, AllowsTheUsersFoldersTheTemporaryFolderAndTheThumbnailsAndNothingElse) {
  EXPECT_EQ(
      std::vector<std::string_view>(config::fs_scope_patterns().begin(),
                                    config::fs_scope_patterns().end()),
      (std::vector<std::string_view>{"$HOME/**", "$DESKTOP/**", "$DOCUMENT/**", "$DOWNLOAD/**",
                                     "$VIDEO/**", "/tmp/**", "$APPCACHE/**"}));
  // Matching is by whole path components after resolving "." and "..". A sibling whose name merely
  // begins with the home folder's name is outside. ".." that leaves a folder is refused, while "."
  // and ".." that stay inside are allowed. A folder itself counts ("/tmp"), but a name that only
  // starts like it does not ("/tmpfile"). The root, the empty path and relative paths are all
  // refused.
  const std::pair<const char*, bool> cases[] = {
      {"/home/ana", true},
      {"/home/ana/clips/a.mp4", true},
      {"/home/ana/.config/secret", true},
      {"/home/anabel/a.mp4", false},
      {"/home/ana/../bob/a.mp4", false},
      {"/home/ana/./x/../a.mp4", true},
      {"/mnt/docs/report.csv", true},
      {"/mnt/docsother/report.csv", false},
      {"/media/videos/a.mov", true},
      {"/tmp", true},
      {"/tmp/morvale_thumbnails/clip_1.jpg", true},
      {"/tmp/../etc/passwd", false},
      {"/tmpfile", false},
      {"/srv/cache/ana/com.tallowick.morvale/thumbnails/clip_1.jpg", true},
      {"/srv/cache/ana/other/secret", false},
      {"/etc/passwd", false},
      {"/", false},
      {"", false},
      {"tmp/a.mp4", false},
      {"home/ana/a.mp4", false},
  };
  // Each failing row prints its path.
  for (const auto& [path, allowed] : cases)
    EXPECT_EQ(config::is_path_in_scope(path, folders), allowed) << path;
}

// fs_exists has three outcomes: true or false for an absolute in-scope path, or the error
// "forbidden path: " followed by the path as given. A missing file inside the scope therefore
// answers false, not an error.
TEST(FsScope, ExistsAnswersInsideAndRefusesOutside) {
  testing::TempDir dir;  // under /tmp
  testing::write_file(dir / "here.txt", "x");
  EXPECT_EQ(host::fs_exists((dir / "here.txt").string(), folders).value(), true);
  EXPECT_EQ(host::fs_exists((dir / "gone.txt").string(), folders).value(), false);
  auto refused = host::fs_exists("/etc/passwd", folders);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "forbidden path: /etc/passwd");
  // A relative name is refused on its text, even though a file of that name exists in the
  // temporary folder.
  auto relative = host::fs_exists("here.txt", folders);
  ASSERT_FALSE(relative.ok());
  EXPECT_EQ(relative.error(), "forbidden path: here.txt");
}

// Cut at the NUL each of these would name a file that exists (or a path outside the scope).
TEST(FsScope, ExistsRefusesAPathHoldingANul) {
  testing::TempDir dir;  // under /tmp
  const auto here = testing::write_file(dir / "here.txt", "x");
  // std::string(ptr, n) keeps the embedded NUL, where a plain literal would end at it. All four
  // paths get the NUL message, including the out-of-scope one, so the NUL check runs before the
  // scope check.
  for (const std::string& path : {here.string() + std::string("\0.bak", 5), here.string() + '\0',
                                  std::string("/etc/passwd\0", 12), std::string("\0", 1)}) {
    auto answer = host::fs_exists(path, folders);
    ASSERT_FALSE(answer.ok()) << path;
    EXPECT_EQ(answer.error(),
              "Failed to check whether the path exists: the path contains a NUL character");
  }
}

// Links inside the scope are judged by where they lead, whether their target exists or not, so
// the answer says nothing about files outside the scope.
TEST(FsScope, ExistsJudgesLinksByWhereTheyLead) {
  testing::TempDir dir;  // under /tmp
  namespace fs = std::filesystem;
  testing::write_file(dir / "here.txt", "x");
  fs::create_directory(dir / "sub");
  // An absolute link out of the scope; it must be refused even though what it leads to exists.
  fs::create_symlink("/etc/passwd", dir / "to_passwd");
  fs::create_symlink("/etc/morvale-no-such-file", dir / "to_missing");
  // More ".." steps than the folder is deep stop at "/", so this relative link resolves to
  // /etc/passwd.
  fs::create_symlink("../../../../../../../../etc/passwd", dir / "sub" / "climbs_out");
  fs::create_symlink("/etc", dir / "to_etc");
  // For "sub/to_ssl/../passwd" the ".." applies to the link's target: /etc/ssl/.. is /etc, giving
  // /etc/passwd. Removing ".." from the text alone would wrongly give the in-scope "sub/passwd".
  fs::create_symlink("/etc/ssl", dir / "sub" / "to_ssl");
  fs::create_symlink("../here.txt", dir / "sub" / "to_here");
  // An absolute link to a folder inside the scope, so paths going through it stay inside.
  fs::create_symlink(dir / "sub", dir / "to_sub");
  // The two links point at each other and never resolve, which must give a refusal rather than an
  // answer.
  fs::create_symlink(dir / "loop_b", dir / "loop_a");
  fs::create_symlink(dir / "loop_a", dir / "loop_b");
  // This dangling relative link resolves to "gone.txt" in the temporary folder, which is in scope,
  // so the answer is false rather than a refusal.
  fs::create_symlink("gone.txt", dir / "dangling_inside");
  struct Case {
    const char* name;
    std::string path;
    std::optional<bool> exists;  // none: refused as outside the scope
  } cases[] = {
      {"link to a file outside", (dir / "to_passwd").string(), std::nullopt},
      {"link to a missing file outside", (dir / "to_missing").string(), std::nullopt},
      {"relative link climbing out", (dir / "sub" / "climbs_out").string(), std::nullopt},
      {"through a folder link outside", (dir / "to_etc" / "passwd").string(), std::nullopt},
      {"through a folder link to something missing", (dir / "to_etc" / "morvale-none").string(),
       std::nullopt},
      {"dot-dot after a link goes up from its target",
       (dir / "sub" / "to_ssl" / ".." / "passwd").string(), std::nullopt},
      {"a link loop", (dir / "loop_a").string(), std::nullopt},
      {"relative link inside", (dir / "sub" / "to_here").string(), true},
      {"through a folder link inside", (dir / "to_sub" / "to_here").string(), true},
      {"dangling link inside", (dir / "dangling_inside").string(), false},
      {"plain file", (dir / "here.txt").string(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = host::fs_exists(c.path, folders);
    // A row with an expected boolean must succeed with that value; a row without one must be
    // refused with the path echoed in the error.
    if (c.exists) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(*answer, *c.exists);
    } else {
      // On an unexpected success, streaming the answer shows which boolean came back.
      ASSERT_FALSE(answer.ok()) << *answer;
      EXPECT_EQ(answer.error(), "forbidden path: " + c.path);
    }
  }
}

// Only http, https and mailto addresses are accepted, with the scheme matched regardless of case.
// A bare "https:", a leading space, other schemes and plain paths are refused.
TEST(ShellOpen, OnlyWebAndMailAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"https://tallowick.com", true},
      {"http://example.com/a?b=c", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:help@example.com?subject=Hi", true},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"tel:+123", false},
      {"", false},
      {"ftp://example.com", false},
      {"https:", false},
      {" https://example.com", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(host::is_openable_url(url), ok) << url;
}

// A plugin command needs a "|" and a command after the plugin name. plugin_of knows only dialog,
// shell and fs, and gives nullopt for window even though window commands are on the allow-list.
TEST(PluginNames, BelongToTheirPlugin) {
  EXPECT_TRUE(host::is_plugin_command("plugin:fs|exists"));
  EXPECT_FALSE(host::is_plugin_command("plugin:fs"));
  EXPECT_FALSE(host::is_plugin_command("export_csv"));
  EXPECT_EQ(host::plugin_of("plugin:dialog|open"), host::Plugin::dialog);
  EXPECT_EQ(host::plugin_of("plugin:shell|open"), host::Plugin::shell);
  EXPECT_EQ(host::plugin_of("plugin:fs|exists"), host::Plugin::fs);
  EXPECT_EQ(host::plugin_of("plugin:window|title"), std::nullopt);
}

}  // namespace
}  // namespace morvale
