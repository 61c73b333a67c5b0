#include "host/asset_server.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/assets.hpp"
#include "host/gobject.hpp"
#include "platform/random.hpp"
#include "platform/readable_file.hpp"

namespace morvale::host {
namespace {

// 128 bits from the kernel, as 32 hex digits; drawn without opening any file, so no descriptor
// of ours is left for a child to inherit.
Result<std::string> random_token() {
  std::array<std::byte, 16> bytes{};
  if (auto drawn = platform::random_bytes(bytes); !drawn) return std::move(drawn).take_error();
  std::string token;
  static constexpr char hex[] = "0123456789abcdef";
  for (auto b : bytes) {
    token += hex[std::to_integer<unsigned>(b) >> 4];
    token += hex[std::to_integer<unsigned>(b) & 0xf];
  }
  return token;
}

// Compares without an early exit, so the time taken says nothing about the token.
bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

void answer_status(SoupServerMessage* msg, guint status) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, "", 0);
}

// The absolute file path of a request path "/{token}/{encoded path}" (still percent-encoded),
// or empty when the token does not match or the escapes are malformed or encode a NUL.
std::string requested_file(std::string_view request_path, std::string_view token, bool& token_ok) {
  token_ok = false;
  if (!request_path.starts_with('/')) return {};
  request_path.remove_prefix(1);
  auto slash = request_path.find('/');
  std::string_view given = request_path.substr(0, slash);
  token_ok = same_token(given, token);
  if (!token_ok || slash == std::string_view::npos) return {};
  std::string encoded(request_path.substr(slash + 1));
  std::string decoded = take_string(g_uri_unescape_string(encoded.c_str(), nullptr));
  if (!decoded.empty() && decoded[0] != '/') decoded.insert(0, "/");
  return decoded;
}

std::string content_range(const ByteRange& r, std::uint64_t size) {
  return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" +
         std::to_string(size);
}

// What a reply's body sends, in order: texts of its own (a multipart reply's part headers) and
// spans of the file.
struct Piece {
  std::string text;         // sent when not empty
  std::uint64_t first = 0;  // else `length` bytes of the file from `first` on
  std::uint64_t length = 0;
};

std::uint64_t body_length(const std::vector<Piece>& pieces) {
  std::uint64_t total = 0;
  for (const auto& p : pieces) total += p.text.empty() ? p.length : p.text.size();
  return total;
}

Piece file_piece(const ByteRange& r) {
  return {{}, r.first, r.last - r.first + 1};
}

// A multipart/byteranges body holding each range in the order asked.
std::vector<Piece> byteranges_pieces(const std::vector<ByteRange>& ranges, std::uint64_t size,
                                     const std::string& mime, const std::string& boundary) {
  std::vector<Piece> pieces;
  for (const auto& r : ranges) {
    pieces.push_back({(pieces.empty() ? "--" : "\r\n--") + boundary + "\r\nContent-Type: " + mime +
                      "\r\nContent-Range: " + content_range(r, size) + "\r\n\r\n"});
    pieces.push_back(file_piece(r));
  }
  pieces.push_back({"\r\n--" + boundary + "--\r\n"});
  return pieces;
}

// A reply's body, read from the opened file a chunk at a time as the connection takes each: the
// memory held stays one chunk whatever the file's size, and the file is never mapped, so a clip
// that its owner cuts short while it is sent ends that reply early (the connection is closed
// after what could be read) instead of the program.
class StreamedBody {
 public:
  StreamedBody(platform::ReadableFile file, std::vector<Piece> pieces)
      : file_(std::move(file)), pieces_(std::move(pieces)) {}

  // Starts sending the body of `msg`, which owns it from then on.
  static void start(SoupServerMessage* msg, std::unique_ptr<StreamedBody> body) {
    soup_message_body_set_accumulate(soup_server_message_get_response_body(msg), FALSE);
    StreamedBody* self = body.release();
    g_signal_connect_data(
        msg, "wrote-chunk", G_CALLBACK(&StreamedBody::wrote_chunk), self,
        [](gpointer p, GClosure*) { delete static_cast<StreamedBody*>(p); }, GConnectFlags{});
    self->feed(msg);
  }

 private:
  static constexpr std::size_t kChunk = 256 * 1024;

  static void wrote_chunk(SoupServerMessage* msg, gpointer self) {
    static_cast<StreamedBody*>(self)->feed(msg);
  }

  void feed(SoupServerMessage* msg) {
    if (done_) return;
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    if (index_ == pieces_.size()) return finish(body);
    const Piece& piece = pieces_[index_];
    if (!piece.text.empty()) {
      soup_message_body_append(body, SOUP_MEMORY_COPY, piece.text.data(), piece.text.size());
      ++index_;
      return;
    }
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, piece.length - sent_));
    GCharPtr chunk(static_cast<gchar*>(g_malloc(want)));
    const std::size_t got =
        file_.read_at(piece.first + sent_, {reinterpret_cast<std::byte*>(chunk.get()), want});
    if (got > 0)  // the body takes the chunk over
      soup_message_body_append_take(body, reinterpret_cast<guchar*>(chunk.release()), got);
    if (got < want) {
      // The file shrank: the length promised cannot be kept, so the connection ends with the
      // reply and the client sees it cut short.
      soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection",
                                   "close");
      return finish(body);
    }
    sent_ += want;
    if (sent_ == piece.length) {
      ++index_;
      sent_ = 0;
    }
  }

  void finish(SoupMessageBody* body) {
    done_ = true;
    soup_message_body_complete(body);
  }

  platform::ReadableFile file_;
  std::vector<Piece> pieces_;
  std::size_t index_ = 0;
  std::uint64_t sent_ = 0;  // of the file piece at index_
  bool done_ = false;
};

void serve_file(SoupServerMessage* msg, const std::string& path, const std::string& boundary) {
  // Every Range header is answered here: the server library would otherwise answer one that is
  // left with a whole reply itself, with its own reading of the numbers.
  SoupMessageHeaders* request = soup_server_message_get_request_headers(msg);
  const char* header = soup_message_headers_get_one(request, "Range");
  const std::string range_header = header != nullptr ? header : "";
  soup_message_headers_remove(request, "Range");
  if (path.empty()) return answer_status(msg, SOUP_STATUS_NOT_FOUND);
  // The file is opened once, without waiting, and what was opened is what is checked and
  // served: a FIFO or a device swapped in for a clip is answered 404 at once instead of holding
  // the server's thread (and with it every preview) for good.
  auto file = platform::ReadableFile::open(path);
  if (!file.is_open()) {
    return answer_status(msg, file.no_file() ? SOUP_STATUS_NOT_FOUND : SOUP_STATUS_FORBIDDEN);
  }
  const std::uint64_t size = file.size();
  const std::string mime(mime_type_for(path));

  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Accept-Ranges", "bytes");
  soup_message_headers_set_content_type(headers, mime.c_str(), nullptr);
  const RangePlan plan = plan_ranges(range_header, size);
  if (plan.kind == RangeResult::unsatisfiable) {
    soup_message_headers_replace(headers, "Content-Range",
                                 ("bytes */" + std::to_string(size)).c_str());
    return answer_status(msg, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE);
  }
  std::vector<Piece> pieces;
  if (plan.kind == RangeResult::whole) {
    if (size > 0) pieces.push_back(file_piece({0, size - 1}));
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  } else if (plan.ranges.size() == 1) {
    soup_message_headers_replace(headers, "Content-Range",
                                 content_range(plan.ranges[0], size).c_str());
    pieces.push_back(file_piece(plan.ranges[0]));
    soup_server_message_set_status(msg, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
  } else {
    soup_message_headers_replace(headers, "Content-Type",
                                 ("multipart/byteranges; boundary=" + boundary).c_str());
    pieces = byteranges_pieces(plan.ranges, size, mime, boundary);
    soup_server_message_set_status(msg, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
  }
  soup_message_headers_set_content_length(headers, static_cast<goffset>(body_length(pieces)));
  if (g_strcmp0(soup_server_message_get_method(msg), "HEAD") == 0) {
    soup_message_body_complete(soup_server_message_get_response_body(msg));
    return;
  }
  StreamedBody::start(msg, std::make_unique<StreamedBody>(std::move(file), std::move(pieces)));
}

// One range of a Range header as written: "a-b", "a-" or "-n".
enum class Spec { ok, malformed, overflow };

bool digits_value(std::string_view text, std::optional<std::uint64_t>& out, bool& overflow) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || end != text.data() + text.size()) return false;
  overflow = overflow || ec == std::errc::result_out_of_range;
  out = value;
  return true;
}

Spec parse_spec(std::string_view spec, std::optional<std::uint64_t>& first,
                std::optional<std::uint64_t>& last) {
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return Spec::malformed;
  const std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
  bool overflow = false;
  if (a.empty() && b.empty()) return Spec::malformed;
  if (!a.empty() && !digits_value(a, first, overflow)) return Spec::malformed;
  if (!b.empty() && !digits_value(b, last, overflow)) return Spec::malformed;
  if (overflow) return Spec::overflow;
  if (first && last && *last < *first) return Spec::malformed;
  return Spec::ok;
}

// The bytes one range names in a file of `size` bytes; none when it names none of them.
std::optional<ByteRange> resolve(std::optional<std::uint64_t> first,
                                 std::optional<std::uint64_t> last, std::uint64_t size) {
  if (size == 0) return std::nullopt;
  if (!first) {  // the last n bytes
    if (*last == 0) return std::nullopt;
    return ByteRange{size - std::min(*last, size), size - 1};
  }
  if (*first >= size) return std::nullopt;
  return ByteRange{*first, std::min(last.value_or(size - 1), size - 1)};
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Several ranges are sent as separate parts only while they are few and apart; otherwise as one
// range from the lowest byte asked to the highest, so a reply never holds more than the file.
void bound_cost(std::vector<ByteRange>& ranges) {
  auto sorted = ranges;
  std::sort(sorted.begin(), sorted.end(),
            [](const ByteRange& x, const ByteRange& y) { return x.first < y.first; });
  bool overlap = false;
  std::uint64_t highest = sorted[0].last;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    overlap = overlap || sorted[i].first <= highest;
    highest = std::max(highest, sorted[i].last);
  }
  if (ranges.size() <= kMaxRangeParts && !overlap) return;
  ranges = {ByteRange{sorted[0].first, highest}};
}

}  // namespace

RangePlan plan_ranges(std::string_view header, std::uint64_t size) {
  if (!header.starts_with("bytes=")) return {};
  std::string_view list = header.substr(6);
  RangePlan plan;
  bool any = false, overflow = false;
  for (;;) {
    const auto comma = list.find(',');
    const std::string_view spec = trimmed(list.substr(0, comma));
    if (!spec.empty()) {
      any = true;
      std::optional<std::uint64_t> first, last;
      const Spec kind = parse_spec(spec, first, last);
      if (kind == Spec::malformed) return {};  // a header not understood is ignored whole
      overflow = overflow || kind == Spec::overflow;
      if (kind == Spec::ok) {
        if (auto r = resolve(first, last, size)) plan.ranges.push_back(*r);
      }
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  if (!any) return {};
  // A number past what 64 bits hold names no byte of any file.
  if (overflow || plan.ranges.empty()) return {RangeResult::unsatisfiable, {}};
  bound_cost(plan.ranges);
  plan.kind = RangeResult::partial;
  return plan;
}

struct AssetServer::Impl {
  std::string token;
  std::string boundary;  // between the parts of a multipart reply
  std::thread thread;
  HandlePtr<GMainContext, g_main_context_unref> context;
  HandlePtr<GMainLoop, g_main_loop_unref> loop;  // released before its context
  GObjectPtr<SoupServer> server;

  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                     gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    const char* method = soup_server_message_get_method(msg);
    if (g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0) {
      // A 405 must say which methods would do.
      soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow",
                                   "GET, HEAD");
      return answer_status(msg, SOUP_STATUS_METHOD_NOT_ALLOWED);
    }
    bool token_ok = false;
    std::string file = requested_file(path, impl->token, token_ok);
    if (!token_ok) return answer_status(msg, SOUP_STATUS_FORBIDDEN);
    serve_file(msg, file, impl->boundary);
  }

  // Runs on the server thread: creates the server in this thread's context and serves until quit.
  void serve(std::promise<Result<std::uint16_t>>& started);
};

void AssetServer::Impl::serve(std::promise<Result<std::uint16_t>>& started) {
  g_main_context_push_thread_default(context.get());
  // Raw paths: the handler gets the path still percent-encoded and decodes it exactly once
  // itself, so a "%" in a file name ("100% real.mp4", "50%41.mp4") reaches the file system as
  // it is, and "%2F" inside the file path survives the split at the token.
  server =
      adopt(static_cast<SoupServer*>(g_object_new(SOUP_TYPE_SERVER, "raw-paths", TRUE, nullptr)));
  soup_server_add_handler(server.get(), nullptr, &Impl::handle, this, nullptr);
  GErrorSlot error;
  GObjectPtr<GInetAddress> loopback = adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  GObjectPtr<GSocketAddress> address = adopt(g_inet_socket_address_new(loopback.get(), 0));
  if (!soup_server_listen(server.get(), address.get(), static_cast<SoupServerListenOptions>(0),
                          error.out())) {
    started.set_value(fail("Failed to start the asset server: " + error.message()));
  } else {
    GSList* uris = soup_server_get_uris(server.get());
    std::uint16_t port =
        uris != nullptr ? static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)))
                        : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    started.set_value(port);
    g_main_loop_run(loop.get());
  }
  soup_server_disconnect(server.get());
  server.reset();
  g_main_context_pop_thread_default(context.get());
}

Result<std::unique_ptr<AssetServer>> AssetServer::start() {
  std::unique_ptr<AssetServer> self(new AssetServer());
  self->impl_ = std::make_unique<Impl>();
  Impl& impl = *self->impl_;
  auto token = random_token();
  if (!token) return fail("Failed to start the asset server: " + token.error());
  impl.token = *token;
  // Random, so that no clip holds it, whether by chance or by design.
  auto boundary = random_token();
  if (!boundary) return fail("Failed to start the asset server: " + boundary.error());
  impl.boundary = *boundary;
  impl.context.reset(g_main_context_new());
  impl.loop.reset(g_main_loop_new(impl.context.get(), FALSE));
  std::promise<Result<std::uint16_t>> started;
  auto port = started.get_future();
  impl.thread = std::thread([&impl, &started] { impl.serve(started); });
  auto result = port.get();
  if (!result) return std::move(result).take_error();  // the destructor joins the thread
  self->port_ = *result;
  self->token_ = impl.token;
  return self;
}

AssetServer::~AssetServer() {
  if (!impl_) return;
  if (impl_->thread.joinable()) {
    // Quit from inside the server's own context, so the loop cannot miss it.
    g_main_context_invoke(
        impl_->context.get(),
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        impl_->loop.get());
    impl_->thread.join();
  }
}

std::string AssetServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + token_ + "/";
}

std::string AssetServer::url_for(std::string_view path) const {
  std::string p(path);
  return base_url() + take_string(g_uri_escape_string(p.c_str(), nullptr, FALSE));
}

}  // namespace morvale::host
