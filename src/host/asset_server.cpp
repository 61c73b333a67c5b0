#include "host/asset_server.hpp"

#include <libsoup/soup.h>

#include <charconv>
#include <future>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "host/assets.hpp"
#include "host/gobject.hpp"

namespace morvale::host {
namespace {

std::string random_token() {
  std::random_device device;
  std::string token;
  static constexpr char hex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) token += hex[device() & 0xf];
  return token;
}

// Compares without an early exit, so the time taken says nothing about the token.
bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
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

void serve_file(SoupServerMessage* msg, const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return answer_status(msg, SOUP_STATUS_NOT_FOUND);
  GErrorSlot error;
  GMappedFile* mapped = g_mapped_file_new(path.c_str(), FALSE, error.out());
  if (mapped == nullptr) return answer_status(msg, SOUP_STATUS_FORBIDDEN);
  GBytesPtr bytes(g_mapped_file_get_bytes(mapped));
  g_mapped_file_unref(mapped);  // the bytes keep the mapping alive
  std::uint64_t size = g_bytes_get_size(bytes.get());

  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Accept-Ranges", "bytes");
  soup_message_headers_set_content_type(headers, std::string(mime_type_for(path)).c_str(), nullptr);
  const char* range_header = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Range");
  ByteRange range;
  auto kind = parse_range(range_header != nullptr ? range_header : "", size, range);
  if (kind == RangeResult::unsatisfiable) {
    soup_message_headers_replace(headers, "Content-Range", ("bytes */" + std::to_string(size)).c_str());
    return answer_status(msg, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE);
  }
  GBytesPtr body;
  if (kind == RangeResult::partial) {
    auto content_range = "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                         std::to_string(size);
    soup_message_headers_replace(headers, "Content-Range", content_range.c_str());
    body.reset(g_bytes_new_from_bytes(bytes.get(), range.first, range.last - range.first + 1));
    soup_server_message_set_status(msg, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
  } else {
    body = std::move(bytes);
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  }
  // An empty file has an empty body already; libsoup refuses to append an empty buffer.
  if (g_bytes_get_size(body.get()) > 0) {
    soup_message_body_append_bytes(soup_server_message_get_response_body(msg), body.get());
  }
}

}  // namespace

RangeResult parse_range(std::string_view header, std::uint64_t size, ByteRange& out) {
  if (!header.starts_with("bytes=")) return RangeResult::whole;
  std::string_view spec = header.substr(6);
  if (spec.find(',') != std::string_view::npos) return RangeResult::whole;
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return RangeResult::whole;
  std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
  std::uint64_t first = 0, last = 0;
  if (a.empty()) {  // the last n bytes
    if (!parse_number(b, last)) return RangeResult::whole;
    if (last == 0 || size == 0) return RangeResult::unsatisfiable;
    out = {size - std::min(last, size), size - 1};
    return RangeResult::partial;
  }
  if (!parse_number(a, first)) return RangeResult::whole;
  if (b.empty()) {
    last = size == 0 ? 0 : size - 1;
  } else if (!parse_number(b, last) || last < first) {
    return RangeResult::whole;
  }
  if (first >= size) return RangeResult::unsatisfiable;
  out = {first, std::min(last, size - 1)};
  return RangeResult::partial;
}

struct AssetServer::Impl {
  std::string token;
  std::thread thread;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GObjectPtr<SoupServer> server;

  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    const char* method = soup_server_message_get_method(msg);
    if (g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0) {
      // A 405 must say which methods would do.
      soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow", "GET, HEAD");
      return answer_status(msg, SOUP_STATUS_METHOD_NOT_ALLOWED);
    }
    bool token_ok = false;
    std::string file = requested_file(path, impl->token, token_ok);
    if (!token_ok) return answer_status(msg, SOUP_STATUS_FORBIDDEN);
    serve_file(msg, file);
  }

  // Runs on the server thread: creates the server in this thread's context and serves until quit.
  void serve(std::promise<Result<std::uint16_t>>& started);
};

void AssetServer::Impl::serve(std::promise<Result<std::uint16_t>>& started) {
  g_main_context_push_thread_default(context);
  // Raw paths: the handler gets the path still percent-encoded and decodes it exactly once
  // itself, so a "%" in a file name ("100% real.mp4", "50%41.mp4") reaches the file system as
  // it is, and "%2F" inside the file path survives the split at the token.
  server =
      adopt(static_cast<SoupServer*>(g_object_new(SOUP_TYPE_SERVER, "raw-paths", TRUE, nullptr)));
  soup_server_add_handler(server.get(), nullptr, &Impl::handle, this, nullptr);
  GErrorSlot error;
  GObjectPtr<GInetAddress> loopback = adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  GObjectPtr<GSocketAddress> address = adopt(g_inet_socket_address_new(loopback.get(), 0));
  if (!soup_server_listen(server.get(), address.get(), static_cast<SoupServerListenOptions>(0), error.out())) {
    started.set_value(fail("Failed to start the asset server: " + error.message()));
  } else {
    GSList* uris = soup_server_get_uris(server.get());
    std::uint16_t port = uris != nullptr ? static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    started.set_value(port);
    g_main_loop_run(loop);
  }
  soup_server_disconnect(server.get());
  server.reset();
  g_main_context_pop_thread_default(context);
}

Result<std::unique_ptr<AssetServer>> AssetServer::start() {
  std::unique_ptr<AssetServer> self(new AssetServer());
  self->impl_ = std::make_unique<Impl>();
  Impl& impl = *self->impl_;
  impl.token = random_token();
  impl.context = g_main_context_new();
  impl.loop = g_main_loop_new(impl.context, FALSE);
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
    g_main_context_invoke(impl_->context, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, impl_->loop);
    impl_->thread.join();
  }
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

std::string AssetServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + token_ + "/";
}

std::string AssetServer::url_for(std::string_view path) const {
  std::string p(path);
  return base_url() + take_string(g_uri_escape_string(p.c_str(), nullptr, FALSE));
}

}  // namespace morvale::host
