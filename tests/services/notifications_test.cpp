/*
 * Tests for fetching notifications from a server, the settings of the HTTP client that fetches
 * them, TLS trust, the on-disk store of dismissed ids, and the filtering of dismissed
 * notifications. Each fetch points MORVALE_NOTIFICATIONS_URL at a local test server, and the path
 * of that URL names the reply the server gives. The store is the file notifications.json in the
 * app's data folder. Some tests read or write that file directly and others go through
 * dismiss_notification, so the expected texts check both the exact format on disk and the errors.
 */
#include "notifications/notifications.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "support/env.hpp"
#include "support/fixtures.hpp"
#include "support/http_server.hpp"
#include "support/other_user.hpp"
#include "support/readonly.hpp"
#include "support/test_app.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using ::testing::MatchesRegex;
using testing::ScopedEnv;
using testing::TempDir;
using testing::TestApp;

// Returns the raw text rather than the parsed state, so tests can check the exact layout the store
// was written in.
std::string store_text(const TestApp& app) {
  return testing::read_file(app.data_dir() / "notifications.json");
}

// Writes the store directly, bypassing dismiss_notification. The data folder is created first so
// the file has somewhere to go even on a fresh app.
void write_store(const TestApp& app, std::string_view text) {
  fs::create_directories(app.data_dir());
  testing::write_file(app.data_dir() / "notifications.json", text);
}

// The JSON text followed by blanks up to `size` bytes.
std::string padded(std::string json, std::size_t size) {
  // resize appends blanks after the closing brace, so the text stays valid JSON. A 20-byte object
  // padded to 1048576 bytes gets 1048556 trailing spaces.
  json.resize(size, ' ');
  return json;
}

// ---- the request ----

// One plain server for the whole suite; each test picks its answer through the base URL.
class FetchNotifications : public ::testing::Test {
 protected:
  // Created once and deleted in TearDownTestSuite, so one server outlives every test of the suite.
  static void SetUpTestSuite() { server_ = new testing::TestHttpServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  Result<std::vector<AppNotification>> fetch(std::string_view scenario) {
    // The ScopedEnv is released when fetch returns, so each call sees only its own scenario URL.
    ScopedEnv url("MORVALE_NOTIFICATIONS_URL", server_->url(scenario));
    return fetch_notifications(app_);
  }

  static testing::TestHttpServer* server_;
  TestApp app_{TestApp::first_start};
};
testing::TestHttpServer* FetchNotifications::server_ = nullptr;

TEST_F(FetchNotifications, SendsOneGetWithTheQueryInOrderAndTheUserAgent) {
  // The echo scenario answers with one notification whose title is the request path and whose body
  // is the User-Agent. The expected title therefore also fixes the query order: app_version before
  // platform.
  auto r = fetch("echo");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].title, "/echo/api/notifications?app_version=0.5.0&platform=linux");
  EXPECT_EQ((*r)[0].body, "Morvale/0.5.0 (linux)");
}

TEST_F(FetchNotifications, DropsDismissedIdsAndCallsToActionThatAreNotHttps) {
  // Neither dismissed id matches any listed id, so all six notifications come back.
  write_store(app_, R"({"dismissed": ["other", "gone"]})");
  auto r = fetch("list");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(
      list_to_json(*r),
      "["
      R"({"id":"n1","title":"Welcome","body":"Hello","kind":"info","display":"banner","cta_label":"Read","cta_url":"https://example.com/read","date":"2026-01-02"},)"
      R"({"id":"n2","title":"Plain link","body":"","kind":"info","display":"banner","cta_label":null,"cta_url":null,"date":null},)"
      R"({"id":"n3","title":"Bare scheme","body":"","kind":"info","display":"banner","cta_label":"Go","cta_url":"https://","date":null},)"
      R"({"id":"n4","title":"Label only","body":"","kind":"info","display":"banner","cta_label":null,"cta_url":null,"date":null},)"
      R"({"id":"n5","title":"Upper case","body":"","kind":"info","display":"banner","cta_label":null,"cta_url":null,"date":null},)"
      R"({"id":"n6","title":"Custom kind","body":"","kind":"promo","display":"modal","cta_label":null,"cta_url":null,"date":null})"
      "]");
}

TEST_F(FetchNotifications, AnswersEachKindOfReply) {
  struct Case {
    std::string scenario;
    // One column serves both outcomes: success rows give the list as JSON, failure rows give the
    // error text.
    std::string expected;  // the error text, or the answer as JSON
  } cases[] = {
      {"json/empty", "[]"},
      {"json/nomember", "[]"},
      {"status/299", "[]"},  // every 2xx passes the status test
      {"json/string",
       "unreadable reply: invalid type: string \"hello\", expected struct NotificationsReply at "
       "line 1 column 7"},
      {"json/html", "unreadable reply: expected value at line 1 column 1"},
      {"json/duplicate", "unreadable reply: duplicate field `notifications` at line 1 column 37"},
      {"json/notitle", "unreadable reply: missing field `title` at line 1 column 30"},
      {"status/204", "unreadable reply: EOF while parsing a value at line 1 column 0"},
      {"status/304", "HTTP 304 Not Modified"},
      {"status/404", "HTTP 404 Not Found"},
      {"status/500", "HTTP 500 Internal Server Error"},
      {"status/599", "HTTP 599 <unknown status code>"},
      {"truncated", "unreadable reply: transfer closed with 984 bytes remaining to read"},
  };
  for (const auto& c : cases) {
    // The row index comes from a pointer difference, so a failure names its place in the table.
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    auto r = fetch(c.scenario);
    // A 204 passes the status test as a 2xx and then fails on its empty body, while 304 fails as a
    // non-2xx before any parsing.
    EXPECT_EQ(r ? list_to_json(*r) : r.error(), c.expected) << c.scenario;
  }
}

// A list of notifications is a few kilobytes; a reply beyond 1 MiB is refused as soon as it
// is announced or has arrived that far, so an endless body cannot fill memory.
TEST_F(FetchNotifications, RefusesAReplyLargerThanOneMebibyte) {
  // The limit is inclusive: 1048576 bytes pass and 1048577 fail. This holds both when the size is
  // announced up front ("big") and when it is not ("unannounced"). For "endless" only the running
  // count can stop the read.
  const std::string too_large =
      "unreadable reply: the body is larger than the limit of 1048576 bytes";
  struct Case {
    std::string scenario;
    std::string expected;
  } cases[] = {
      {"big/1048576", "[]"},        {"unannounced/1048576", "[]"},
      {"big/1048577", too_large},   {"unannounced/1048577", too_large},
      {"big/104857600", too_large}, {"endless", too_large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    auto r = fetch(c.scenario);
    EXPECT_EQ(r ? list_to_json(*r) : r.error(), c.expected);
  }
}

TEST_F(FetchNotifications, GivesUpOnAServerThatNeverAnswers) {
  // 300 ms keeps this test short. The regex accepts any elapsed count because the exact
  // milliseconds vary from run to run.
  ScopedEnv timeout("MORVALE_HTTP_TIMEOUT_MS", "300");
  auto r = fetch("hang");
  ASSERT_FALSE(r);
  EXPECT_THAT(
      r.error(),
      MatchesRegex(
          "network error: Operation timed out after [0-9]+ milliseconds with 0 bytes received"));
}

TEST_F(FetchNotifications, ReportsARefusedConnection) {
  // A port that was just free and has no listener.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed sin_port asks the kernel for any free port. getsockname then reads back the port it
  // chose, and close frees it, so nothing listens there when the fetch connects.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  ::close(s);
  ScopedEnv url("MORVALE_NOTIFICATIONS_URL", "http://127.0.0.1:" + std::to_string(port));
  auto r = fetch_notifications(app_);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(),
              MatchesRegex("network error: Failed to connect to 127\\.0\\.0\\.1 port " +
                           std::to_string(port) + " after [0-9]+ ms: Couldn't connect to server"));
}

TEST_F(FetchNotifications, IgnoresATrailingSlashOfTheBaseUrl) {
  // The slash is stripped. The base URL equals the unslashed form and the request path has no
  // double slash.
  ScopedEnv url("MORVALE_NOTIFICATIONS_URL", server_->url("echo") + "/");
  EXPECT_EQ(notifications_base_url(), server_->url("echo"));
  auto r = fetch_notifications(app_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)[0].title, "/echo/api/notifications?app_version=0.5.0&platform=linux");
}

TEST_F(FetchNotifications, WorksWithoutAnAppDataFolder) {
  // With no data folder the dismissed list cannot be read, yet the fetch still succeeds.
  app_.forget_app_data_dir();
  auto r = fetch("json/empty");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->empty());
}

TEST(ServerHttpClient, UsesTheRequestTimeoutTheUserAgentAndTheSystemsRoots) {
  // Both variables are unset first so the defaults show: 20000 ms, no CA file, and a 1 MiB body
  // cap.
  ScopedEnv no_timeout("MORVALE_HTTP_TIMEOUT_MS", std::nullopt);
  ScopedEnv no_ca("MORVALE_CA_FILE", std::nullopt);
  const auto s = server_http_client().settings();
  EXPECT_EQ(s.timeout, std::chrono::milliseconds(20000));
  EXPECT_EQ(s.user_agent, "Morvale/0.5.0 (linux)");
  EXPECT_EQ(s.ca_file, std::nullopt);
  EXPECT_EQ(s.max_body_bytes, 1048576u);
  ScopedEnv timeout("MORVALE_HTTP_TIMEOUT_MS", "250");
  ScopedEnv ca("MORVALE_CA_FILE", "/tmp/ca.pem");
  EXPECT_EQ(server_http_client().settings().timeout, std::chrono::milliseconds(250));
  EXPECT_EQ(server_http_client().settings().ca_file, fs::path("/tmp/ca.pem"));
  // A timeout that does not parse falls back to the 20000 ms default instead of failing.
  ScopedEnv bad("MORVALE_HTTP_TIMEOUT_MS", "soon");
  EXPECT_EQ(server_http_client().settings().timeout, std::chrono::milliseconds(20000));
}

TEST(NotificationsBaseUrl, IsTheBuildSettingUnlessTheEnvironmentSaysOtherwise) {
  ScopedEnv none("MORVALE_NOTIFICATIONS_URL", std::nullopt);
  // Requires https, a non-empty host, and no trailing slash, whatever the build setting is.
  EXPECT_THAT(notifications_base_url(), MatchesRegex("https://[^/]+(/.*[^/])?"));
}

// ---- TLS ----

class FetchOverTls : public ::testing::Test {
 protected:
  // Built in dependency order: the folder, then the certificates inside it, then the server using
  // them. Teardown deletes them in reverse, so the server stops before its files go.
  static void SetUpTestSuite() {
    dir_ = new TempDir("morvale-tls");
    certs_ = new testing::TestCertificates(testing::TestCertificates::create(dir_->path()));
    server_ = new testing::TestHttpServer(*certs_);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete certs_;
    delete dir_;
  }
  static TempDir* dir_;
  static testing::TestCertificates* certs_;
  static testing::TestHttpServer* server_;
  TestApp app_{TestApp::first_start};
};
TempDir* FetchOverTls::dir_ = nullptr;
testing::TestCertificates* FetchOverTls::certs_ = nullptr;
testing::TestHttpServer* FetchOverTls::server_ = nullptr;

TEST_F(FetchOverTls, TrustsTheConfiguredAuthority) {
  ScopedEnv url("MORVALE_NOTIFICATIONS_URL", server_->url("echo"));
  ScopedEnv ca("MORVALE_CA_FILE", certs_->ca_pem.string());
  auto r = fetch_notifications(app_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)[0].title, "/echo/api/notifications?app_version=0.5.0&platform=linux");
  ScopedEnv status("MORVALE_NOTIFICATIONS_URL", server_->url("status/404"));
  // With trust established, a non-2xx status still surfaces as an HTTP error, not a network error.
  EXPECT_EQ(fetch_notifications(app_).error(), "HTTP 404 Not Found");
}

TEST_F(FetchOverTls, RefusesACertificateTheSystemDoesNotTrust) {
  ScopedEnv url("MORVALE_NOTIFICATIONS_URL", server_->url("echo"));
  // Without a CA file only the system's roots are trusted, and the test authority is not among
  // them.
  ScopedEnv ca("MORVALE_CA_FILE", std::nullopt);
  EXPECT_EQ(fetch_notifications(app_).error(),
            "network error: SSL certificate problem: unable to get local issuer certificate");
}

TEST_F(FetchOverTls, RefusesACertificateForAnotherHost) {
  // The authority is trusted but the certificate does not name "localhost", so the host-name check
  // alone fails.
  ScopedEnv url("MORVALE_NOTIFICATIONS_URL", server_->url("echo", "localhost"));
  ScopedEnv ca("MORVALE_CA_FILE", certs_->ca_pem.string());
  EXPECT_EQ(fetch_notifications(app_).error(),
            "network error: SSL: no alternative certificate subject name matches target host name "
            "'localhost'");
}

// ---- the dismissal store ----

TEST(NotificationsStore, LivesInTheAppDataFolder) {
  TestApp app{TestApp::first_start};
  EXPECT_EQ(*notifications_state_path(app), app.data_dir() / "notifications.json");
  app.forget_app_data_dir();
  // Once the folder is forgotten, the path lookup fails and reading yields an empty state. The
  // dismissal error names the folder in words because there is no path to print.
  EXPECT_EQ(notifications_state_path(app).error(), "failed to resolve app data dir");
  EXPECT_EQ(read_notifications_state(app), NotificationsState{});
  EXPECT_EQ(dismiss_notification(app, "a").error(),
            "Failed to save the dismissed notification in the application data folder: failed to "
            "resolve app data dir");
}

TEST(NotificationsStore, ReadsAnythingBrokenAsEmpty) {
  struct Case {
    std::string content;
    std::vector<std::string> dismissed;
  } cases[] = {
      {R"({"dismissed": ["a", "b"]})", {"a", "b"}},
      {R"([["a"]])", {"a"}},
      {R"({})", {}},
      {"not json", {}},
      {R"({"dismissed": [1]})", {}},
      {R"({"dismissed": [], "dismissed": ["a"]})", {}},
      {"{\"dismissed\": [\"\xFF\"]}", {}},
      // Valid, but padded to 1 MiB, and one byte past it: larger counts as unreadable.
      {padded(R"({"dismissed": ["a"]})", 1024 * 1024), {"a"}},
      {padded(R"({"dismissed": ["a"]})", 1024 * 1024 + 1), {}},
  };
  TestApp app{TestApp::first_start};
  // A store that does not exist yet reads as empty.
  EXPECT_EQ(read_notifications_state(app), NotificationsState{});
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    write_store(app, c.content);
    EXPECT_EQ(read_notifications_state(app).dismissed, c.dismissed) << c.content;
  }
}

TEST(DismissNotification, CreatesTheStoreInThePrettyForm) {
  TestApp app{TestApp::first_start};
  ASSERT_TRUE(dismiss_notification(app, "a"));
  ASSERT_TRUE(dismiss_notification(app, "b \"quoted\""));
  // The pretty form uses two-space indentation and escapes the quotes inside an id. Ids keep the
  // order in which they were dismissed.
  EXPECT_EQ(store_text(app), "{\n  \"dismissed\": [\n    \"a\",\n    \"b \\\"quoted\\\"\"\n  ]\n}");
}

TEST(DismissNotification, ASecondDismissalOfTheSameIdWritesNothing) {
  TestApp app{TestApp::first_start};
  // The text is already compact, so unchanged text proves the file was not rewritten.
  write_store(app, R"({"dismissed":["a"]})");  // compact: any rewrite would show
  ASSERT_TRUE(dismiss_notification(app, "a"));
  EXPECT_EQ(store_text(app), R"({"dismissed":["a"]})");
}

TEST(DismissNotification, KeepsTheNewest200) {
  TestApp app{TestApp::first_start};
  NotificationsState full;
  for (int i = 1; i <= 200; ++i) full.dismissed.push_back("id-" + std::to_string(i));
  ASSERT_TRUE(write_notifications_state(app, full));
  // The store is full at 200. Adding id-201 drops the oldest, id-1, so the list now runs from id-2
  // to id-201.
  ASSERT_TRUE(dismiss_notification(app, "id-201"));
  const auto ids = read_notifications_state(app).dismissed;
  ASSERT_EQ(ids.size(), 200u);
  EXPECT_EQ(ids.front(), "id-2");
  EXPECT_EQ(ids.back(), "id-201");
}

TEST(DismissNotification, ReplacesAStoreThatIsNotJson) {
  TestApp app{TestApp::first_start};
  // An unreadable store counts as empty and is overwritten with only the new id.
  write_store(app, "{{{ broken");
  ASSERT_TRUE(dismiss_notification(app, "fresh"));
  EXPECT_EQ(store_text(app), "{\n  \"dismissed\": [\n    \"fresh\"\n  ]\n}");
}

TEST(DismissNotification, ReplacesAStoreLargerThanOneMebibyte) {
  TestApp app{TestApp::first_start};
  // One byte over the limit makes even valid JSON count as unreadable, so the old id is lost.
  write_store(app, padded(R"({"dismissed": ["old"]})", 1024 * 1024 + 1));
  ASSERT_TRUE(dismiss_notification(app, "fresh"));
  EXPECT_EQ(store_text(app), "{\n  \"dismissed\": [\n    \"fresh\"\n  ]\n}");
}

TEST(DismissNotification, DismissalsAtTheSameTimeLoseNoId) {
  TestApp app{TestApp::first_start};
  std::vector<std::thread> threads;
  // Eight threads each add ten distinct ids. Any lost read-modify-write would leave fewer than 80.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&app, t] {
      for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(dismiss_notification(app, std::to_string(t) + "-" + std::to_string(i)));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(read_notifications_state(app).dismissed.size(), 80u);
}

// What could not be saved, and where, comes before the system's text.
TEST(DismissNotification, SaysWhatFailedBeforeTheSystemsText) {
  TestApp app{TestApp::first_start};
  fs::create_directories(app.data_dir().parent_path().parent_path());
  // A file stands where the data folder's parent should be, so creating the folder fails with "Not
  // a directory". The message gives the store path before the system's text.
  testing::write_file(app.data_dir().parent_path(), "a file where a folder belongs");
  EXPECT_EQ(dismiss_notification(app, "a").error(),
            "Failed to save the dismissed notification in " +
                (app.data_dir() / "notifications.json").string() +
                ": Not a directory (os error 20)");
}

// The user's data folder made a link to another user's folder open to all: the store gets the
// same check as the onboarding file. The dismissal is refused, and nothing is written there.
TEST(DismissNotification, ADataFolderOfAnotherUserIsRefusedAndReceivesNothing) {
  testing::SharedRoot place;
  // Skips when this machine cannot give folders to a second user.
  if (auto why = testing::why_no_second_user(place.path())) GTEST_SKIP() << *why;
  const auto theirs = testing::make_folder(place / "theirs", 0777, testing::kOtherUser);
  // The data home is this user's own link to a folder of the other user that is open to all. The
  // error names that link rather than the store path.
  const auto data_home = testing::make_link(place / "data", theirs, ::geteuid());
  TestApp app{
      TestApp::Folders{.app_data = data_home / "com.tallowick.morvale", .resources = std::nullopt}};
  EXPECT_EQ(testing::error_of(dismiss_notification(app, "a")),
            "Failed to save the dismissed notification in " +
                (data_home / "com.tallowick.morvale" / "notifications.json").string() +
                ": not a folder of this user's own: " + data_home.string());
  EXPECT_EQ(testing::names_in(theirs), std::vector<std::string>{});
}

TEST(DismissNotification, AFailedWriteLeavesTheEarlierStoreIntact) {
  TestApp app{TestApp::first_start};
  ASSERT_TRUE(dismiss_notification(app, "a"));
  const std::string before = store_text(app);
  {
    // The data folder cannot be written inside this block. refusal() supplies the system text the
    // error is expected to end with.
    testing::ImmutableDir frozen(app.data_dir());
    EXPECT_EQ(dismiss_notification(app, "b").error(),
              "Failed to save the dismissed notification in " +
                  (app.data_dir() / "notifications.json").string() + ": " + frozen.refusal());
  }
  // After the failed write, the earlier store text survives unchanged.
  EXPECT_EQ(store_text(app), before);
}

TEST(DropDismissedNotifications, ComparesIdsByteForByteAndKeepsTheOrder) {
  // Builds a notification with a call-to-action label and an optional URL, so each row shows how
  // the URL check treats that pair.
  auto note = [](std::string id, std::optional<std::string> url) {
    AppNotification n;
    n.id = std::move(id);
    n.title = "t";
    n.cta_label = "Go";
    n.cta_url = std::move(url);
    return n;
  };
  const auto kept = drop_dismissed_notifications({note("n1", "https://a"), note("N1", "https://b"),
                                                  note("n2", std::nullopt), note("n1 ", "ftp://c")},
                                                 NotificationsState{{"n1"}});
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0], note("N1", "https://b"));
  EXPECT_EQ(kept[1].id, "n2");
  EXPECT_EQ(kept[1].cta_label, std::nullopt);
  EXPECT_EQ(kept[2].id, "n1 ");
  EXPECT_EQ(kept[2].cta_url, std::nullopt);
  EXPECT_EQ(kept[2].cta_label, std::nullopt);
}

}  // namespace
}  // namespace morvale
