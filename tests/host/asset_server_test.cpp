// The asset protocol over a real HTTP connection to 127.0.0.1: token check, byte ranges, and the
// file path carried percent-encoded.

#include "host/asset_server.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/fixtures.hpp"

namespace morvale::host {
namespace {

struct Reply {
  guint status = 0;
  std::string body;
  std::string content_range;
  std::string content_type;
  std::string allow;
};

// A timeout (seconds) makes a server that never answers fail the test instead of hanging it.
Reply fetch(const std::string& url, const char* range = nullptr, const char* method = "GET",
            guint timeout = 0) {
  SoupSession* session = soup_session_new();
  g_object_set(session, "timeout", timeout, nullptr);
  SoupMessage* msg = soup_message_new(method, url.c_str());
  if (range != nullptr)
    soup_message_headers_replace(soup_message_get_request_headers(msg), "Range", range);
  GError* error = nullptr;
  GBytes* bytes = soup_session_send_and_read(session, msg, nullptr, &error);
  Reply reply;
  if (bytes == nullptr) {
    ADD_FAILURE() << url << ": " << (error ? error->message : "no reply");
    g_clear_error(&error);
  } else {
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    reply.body.assign(data != nullptr ? data : "", size);
    g_bytes_unref(bytes);
    reply.status = soup_message_get_status(msg);
    auto* headers = soup_message_get_response_headers(msg);
    const char* cr = soup_message_headers_get_one(headers, "Content-Range");
    reply.content_range = cr != nullptr ? cr : "";
    const char* ct = soup_message_headers_get_content_type(headers, nullptr);
    reply.content_type = ct != nullptr ? ct : "";
    const char* allow = soup_message_headers_get_one(headers, "Allow");
    reply.allow = allow != nullptr ? allow : "";
  }
  g_object_unref(msg);
  g_object_unref(session);
  return reply;
}

std::string escape(const std::filesystem::path& path, const char* keep) {
  gchar* escaped = g_uri_escape_string(path.c_str(), keep, FALSE);
  std::string out = escaped;
  g_free(escaped);
  return out;
}

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = AssetServer::start();
    ASSERT_TRUE(started.ok()) << started.error();
    server = std::move(*started);
    testing::write_file(file, "0123456789abcdef");
  }
  testing::TempDir dir{"morvale asset"};  // a blank in the folder name, on purpose
  std::filesystem::path file = dir / "clip #1.mp4";
  std::unique_ptr<AssetServer> server;
};

TEST_F(Server, ListensOnLoopbackWithARandomToken) {
  EXPECT_GT(server->port(), 0);
  EXPECT_EQ(server->token().size(), 32u);
  EXPECT_EQ(server->base_url(),
            "http://127.0.0.1:" + std::to_string(server->port()) + "/" + server->token() + "/");
  auto other = AssetServer::start();
  ASSERT_TRUE(other.ok());
  EXPECT_NE((*other)->token(), server->token());
}

TEST_F(Server, ServesTheWholeFile) {
  auto reply = fetch(server->url_for(file.string()));
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, "0123456789abcdef");
  EXPECT_EQ(reply.content_type, "video/mp4");
  // Slashes left as they are work too.
  std::string plain = server->base_url() + escape(file, "/");
  EXPECT_EQ(fetch(plain).body, "0123456789abcdef");
}

// The page encodes a path once (encodeURIComponent, which leaves !*'() as they are) and the host
// with the strict escaper; either way the server must decode exactly once and serve that file.
TEST_F(Server, DecodesTheFilePathExactlyOnce) {
  const char* const names[] = {"100% real.mp4",
                               "50%41.mp4",
                               "50A.mp4",
                               "%25.mp4",
                               "%.txt",
                               "x%zz%2.txt",
                               "a%2Fb.txt",
                               "q?x=1#frag.txt",
                               "pl+us & (it's)!*.txt",
                               "\xC3\xBCn\xC3\xAF \xE2\x82\xAC.txt",
                               "sub %41/inner.txt"};
  std::filesystem::create_directories(dir / "sub %41");
  for (const char* name : names) testing::write_file(dir / name, std::string("content of ") + name);
  for (const char* name : names) {
    const auto path = dir / name;
    for (const std::string& url :
         {server->url_for(path.string()), server->base_url() + escape(path, "!*'()")}) {
      SCOPED_TRACE(url);
      auto reply = fetch(url);
      EXPECT_EQ(reply.status, 200u);
      EXPECT_EQ(reply.body, std::string("content of ") + name);
    }
  }
  // Decoded twice, "50%41" would name the other file, and "5%41" would name "5A".
  std::filesystem::remove(dir / "50%41.mp4");
  testing::write_file(dir / "5A.txt", "not this one");
  EXPECT_EQ(fetch(server->url_for((dir / "50%41.mp4").string())).status, 404u);
  EXPECT_EQ(fetch(server->url_for((dir / "5%41.txt").string())).status, 404u);
  // An escape naming a NUL names no file (cut there, this one would name "5A.txt").
  EXPECT_EQ(fetch(server->base_url() + escape(dir.path(), nullptr) + "%2F5A.txt%00").status, 404u);
}

TEST_F(Server, AnswersRangesWithPartialContent) {
  const std::tuple<const char*, guint, const char*, const char*> cases[] = {
      {"bytes=2-5", 206, "2345", "bytes 2-5/16"}, {"bytes=10-", 206, "abcdef", "bytes 10-15/16"},
      {"bytes=-3", 206, "def", "bytes 13-15/16"}, {"bytes=12-100", 206, "cdef", "bytes 12-15/16"},
      {"bytes=0-0", 206, "0", "bytes 0-0/16"},    {"bytes=16-", 416, "", "bytes */16"},
      {"bytes=5-2", 200, "0123456789abcdef", ""}, {"items=0-1", 200, "0123456789abcdef", ""},
  };
  for (const auto& [range, status, body, content_range] : cases) {
    SCOPED_TRACE(range);
    auto reply = fetch(server->url_for(file.string()), range);
    EXPECT_EQ(reply.status, status) << range;
    EXPECT_EQ(reply.body, body) << range;
    EXPECT_EQ(reply.content_range, content_range) << range;
  }
}

TEST_F(Server, AnswersSeveralRangesAsOneMultipartReply) {
  auto reply = fetch(server->url_for(file.string()), "bytes=0-1,4-5");
  EXPECT_EQ(reply.status, 206u);
  EXPECT_EQ(reply.content_type, "multipart/byteranges");
  EXPECT_NE(reply.body.find("Content-Range: bytes 0-1/16\r\n\r\n01\r\n"), std::string::npos)
      << reply.body;
  EXPECT_NE(reply.body.find("Content-Range: bytes 4-5/16\r\n\r\n45\r\n"), std::string::npos)
      << reply.body;
}

TEST_F(Server, RefusesAWrongOrMissingToken) {
  std::string encoded = escape(file, nullptr);
  std::string root = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
  std::string wrong = server->token();
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  EXPECT_EQ(fetch(root + wrong + "/" + encoded).status, 403u);
  EXPECT_EQ(fetch(root + server->token().substr(1) + "/" + encoded).status, 403u);
  EXPECT_EQ(fetch(root + encoded).status, 403u);
  EXPECT_EQ(fetch(root).status, 403u);
  EXPECT_EQ(fetch(root + wrong + "/" + encoded).body, "");
}

TEST_F(Server, AnswersNotFoundForMissingFilesAndFolders) {
  EXPECT_EQ(fetch(server->url_for((dir / "gone.mp4").string())).status, 404u);
  EXPECT_EQ(fetch(server->url_for(dir.path().string())).status, 404u);
  EXPECT_EQ(fetch(server->base_url()).status, 404u);
}

TEST_F(Server, RefusesOtherMethodsNamingTheOnesItAllows) {
  for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
    SCOPED_TRACE(method);
    auto reply = fetch(server->url_for(file.string()), nullptr, method);
    EXPECT_EQ(reply.status, 405u);
    EXPECT_EQ(reply.allow, "GET, HEAD");
  }
  EXPECT_EQ(fetch(server->url_for(file.string()), nullptr, "HEAD").status, 200u);
}

// Counts GLib warnings and criticals from every thread while it lives.
class GLibWarnings {
 public:
  GLibWarnings() { previous_ = g_log_set_default_handler(&GLibWarnings::count, this); }
  ~GLibWarnings() { g_log_set_default_handler(previous_, nullptr); }
  int count() const { return count_.load(); }

 private:
  static void count(const gchar*, GLogLevelFlags level, const gchar* message, gpointer self) {
    if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) == 0) return;
    static_cast<GLibWarnings*>(self)->count_++;
    ADD_FAILURE() << "GLib warned: " << message;
  }
  GLogFunc previous_ = nullptr;
  std::atomic<int> count_{0};
};

TEST_F(Server, ServesAnEmptyFileWithoutAWarning) {
  auto empty = testing::write_file(dir / "empty.txt", "");
  GLibWarnings warnings;
  auto reply = fetch(server->url_for(empty.string()));
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, "");
  EXPECT_EQ(warnings.count(), 0);
}

// Numbers past 64 bits name no byte (416, never a wrapped range), and several ranges cost at most
// the file: overlapping ones, or more than a few, come back as one range spanning them.
TEST_F(Server, AnswersOverflowingAndManyRangesWithinTheFile) {
  const std::string whole = "0123456789abcdef";
  struct Case {
    std::string range;
    guint status;
    std::string body;
    std::string content_range;
    std::string content_type;
  } cases[] = {
      {"bytes=18446744073709551616-", 416, "", "bytes */16", "text/plain"},
      {"bytes=-99999999999999999999", 416, "", "bytes */16", "text/plain"},
      {"bytes=0-18446744073709551616", 416, "", "bytes */16", "text/plain"},
      {"bytes=0-1,99999999999999999999-", 416, "", "bytes */16", "text/plain"},
      {"bytes=18446744073709551615-", 416, "", "bytes */16", "text/plain"},
      {"bytes=0-18446744073709551615", 206, whole, "bytes 0-15/16", "video/mp4"},
      {"bytes=0-,0-,0-", 206, whole, "bytes 0-15/16", "video/mp4"},
      {"bytes=2-5,4-8", 206, "2345678", "bytes 2-8/16", "video/mp4"},
      {"bytes=9-9, -3, 8-10", 206, "89abcdef", "bytes 8-15/16", "video/mp4"},
      {"bytes=0-1,3-4,6-7,9-10,12-13", 206, "0123456789abcd", "bytes 0-13/16", "video/mp4"},
      {"bytes=40-50, 3-4", 206, "34", "bytes 3-4/16", "video/mp4"},
      {"bytes=40-50,60-", 416, "", "bytes */16", "text/plain"},
      {"bytes=1-2,x", 200, whole, "", "video/mp4"},
  };
  GLibWarnings warnings;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    auto reply = fetch(server->url_for(file.string()), c.range.c_str());
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(reply.content_range, c.content_range);
    EXPECT_EQ(reply.content_type, c.content_type);
  }
  // A few ranges apart from each other stay parts of their own, in the order asked.
  auto parts = fetch(server->url_for(file.string()), "bytes=12-13,0-1,4-5,8-8");
  EXPECT_EQ(parts.status, 206u);
  EXPECT_EQ(parts.content_type, "multipart/byteranges");
  const auto at = [&](const char* part) { return parts.body.find(part); };
  EXPECT_LT(at("bytes 12-13/16\r\n\r\ncd\r\n"), at("bytes 0-1/16\r\n\r\n01\r\n"));
  EXPECT_LT(at("bytes 0-1/16\r\n\r\n01\r\n"), at("bytes 4-5/16\r\n\r\n45\r\n"));
  EXPECT_LT(at("bytes 4-5/16\r\n\r\n45\r\n"), at("bytes 8-8/16\r\n\r\n8\r\n"));
  EXPECT_NE(at("bytes 8-8/16\r\n\r\n8\r\n"), std::string::npos) << parts.body;
  EXPECT_EQ(warnings.count(), 0);
}

TEST_F(Server, AnswersAThousandOverlappingRangesWithTheFileOnce) {
  std::string content(947 * 1024, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  auto big = testing::write_file(dir / "big.mp4", content);
  std::string range = "bytes=0-";
  for (int i = 1; i < 1000; ++i) range += ",0-";
  auto reply = fetch(server->url_for(big.string()), range.c_str());
  EXPECT_EQ(reply.status, 206u);
  EXPECT_EQ(reply.content_range, "bytes 0-969727/969728");
  EXPECT_EQ(reply.body.size(), content.size());
  EXPECT_TRUE(reply.body == content);
}

// The path names a regular file at one moment and a FIFO the next, as when another user swaps
// their clip for one: every request is answered at once, with the file or 404, and the server
// goes on answering.
TEST_F(Server, AnswersAtOnceWhileAFifoIsSwappedInForTheFile) {
  const auto path = dir / "swapped.mp4";
  const auto spare = dir / "spare";
  testing::write_file(path, "regular");
  ASSERT_EQ(::mkfifo(spare.c_str(), 0600), 0);
  EXPECT_EQ(fetch(server->url_for(spare.string()), nullptr, "GET", 10).status, 404u);
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    while (!done)
      (void)::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
  });
  int files = 0, missing = 0, other = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < 400 && other == 0 && std::chrono::steady_clock::now() < deadline; ++i) {
    auto reply = fetch(server->url_for(path.string()), nullptr, "GET", 10);
    if (reply.status == 200 && reply.body == "regular") {
      ++files;
    } else if (reply.status == 404) {
      ++missing;
    } else {
      ++other;
      ADD_FAILURE() << "request " << i << ": " << reply.status << " " << reply.body;
    }
  }
  done = true;
  swapper.join();
  // A server thread held in opening the FIFO is let go, so the test ends either way.
  for (const auto& name : {path, spare}) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  EXPECT_EQ(other, 0);
  EXPECT_GT(files, 0);
  EXPECT_GT(missing, 0);
  EXPECT_EQ(fetch(server->url_for(file.string()), nullptr, "GET", 10).body, "0123456789abcdef");
}

// A client reading at its own pace over a plain socket: its receive buffer is small, so most of
// a large reply still waits in the server when the client stops reading.
class SlowClient {
 public:
  SlowClient(std::uint16_t port, const std::string& request) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 16 * 1024;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
                     static_cast<ssize_t>(request.size());
  }
  ~SlowClient() { ::close(fd_); }
  bool connected() const { return connected_; }

  // Reads until `total` bytes (headers included) arrived or the connection ended; answers
  // whether the server ended it, or nullopt when it neither sent nor closed for `wait`.
  std::optional<bool> read(std::size_t total, std::chrono::seconds wait) {
    char buffer[4096];
    while (received.size() < total) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(wait.count() * 1000)) != 1) return std::nullopt;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
      received.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
  }
  std::string received;

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Another user cuts their clip short while a large reply of it is built or on its way: the reply
// ends short of its length (the connection closes), the program lives on, and the next request
// is answered. A large sparse file takes long to copy whole, so a cut 30 ms after asking lands
// while a multipart reply is built.
TEST_F(Server, EndsAReplyWhoseFileShrinksAndGoesOnServing) {
  struct Case {
    const char* range;
    std::uint64_t size;
    std::size_t cut_after_bytes;  // 0: 30 ms after asking
  } cases[] = {
      {"", 12u << 20, 64 * 1024},
      {"Range: bytes=0-\r\n", 12u << 20, 64 * 1024},
      {"Range: bytes=100-\r\n", 12u << 20, 64 * 1024},
      {"Range: bytes=0-9,4096-\r\n", 12u << 20, 64 * 1024},
      {"Range: bytes=0-0,2-\r\n", 768u << 20, 0},
  };
  const auto clip = dir / "shared clip.mp4";
  const std::string path =
      server->url_for(clip.string())
          .substr(("http://127.0.0.1:" + std::to_string(server->port())).size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    testing::write_file(clip, "");
    ASSERT_EQ(::truncate(clip.c_str(), static_cast<off_t>(c.size)), 0);
    SlowClient client(server->port(),
                      "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.range + "\r\n");
    ASSERT_TRUE(client.connected());
    if (c.cut_after_bytes > 0) {
      ASSERT_EQ(client.read(c.cut_after_bytes, std::chrono::seconds(10)), false);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ASSERT_EQ(::truncate(clip.c_str(), 4096), 0);
    EXPECT_EQ(client.read(c.size + 4096, std::chrono::seconds(20)), true);
    EXPECT_LT(client.received.size(), c.size);
    EXPECT_EQ(fetch(server->url_for(file.string()), nullptr, "GET", 10).body, "0123456789abcdef");
  }
}

TEST(RangeHeader, ResolvesAgainstTheSize) {
  struct Case {
    const char* header;
    std::uint64_t size;
    RangeResult kind;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // first and last byte
  } cases[] = {
      {"", 10, RangeResult::whole, {}},
      {"bytes=0-", 0, RangeResult::unsatisfiable, {}},
      {"bytes=-0", 10, RangeResult::unsatisfiable, {}},
      {"bytes=-20", 10, RangeResult::partial, {{0, 9}}},
      {"bytes=a-b", 10, RangeResult::whole, {}},
      {"bytes=3-4", 10, RangeResult::partial, {{3, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    const RangePlan plan = plan_ranges(c.header, c.size);
    EXPECT_EQ(plan.kind, c.kind);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const auto& r : plan.ranges) ranges.emplace_back(r.first, r.last);
    if (c.kind == RangeResult::partial) EXPECT_EQ(ranges, c.ranges);
  }
}

}  // namespace
}  // namespace morvale::host
