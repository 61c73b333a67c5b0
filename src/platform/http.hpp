#pragma once
// A small HTTP client over libcurl: one GET at a time, TLS always verified (the system's roots,
// or a CA file of our choice), no redirects followed, only http and https spoken.
// Thread safety: an HttpClient is an immutable set of settings; get() may be called from any
// thread, and several at once, each call using its own libcurl handle. get() blocks.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/result.hpp"

namespace morvale::platform {

struct HttpSettings {
  // Limit for the whole exchange, from connecting to the last byte of the body; none: no limit.
  std::optional<std::chrono::milliseconds> timeout;
  // Sent as User-Agent with every request; empty: libcurl sends none.
  std::string user_agent;
  // Trusted roots in PEM; none: the system's certificate store.
  std::optional<std::filesystem::path> ca_file;
  // The largest body accepted; a longer one (announced or as it arrives) stops the transfer at
  // once and becomes a body_error. None: no limit.
  std::optional<std::size_t> max_body_bytes;
};

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  int status = 0;
  // The body; read only for a status of 200 to 299, empty otherwise.
  std::string body;
  // Why the body could not be read in full (the connection broke, the limit ran out); the
  // status line and headers had arrived.
  std::optional<std::string> body_error;
};

class HttpClient {
 public:
  explicit HttpClient(HttpSettings settings = {}) : settings_(std::move(settings)) {}

  const HttpSettings& settings() const { return settings_; }

  // One GET of url with the pairs form-encoded as its query, in the given order. Fails with
  // libcurl's description when the request cannot be sent or no complete response head
  // arrives (connection, TLS, timeout).
  Result<HttpResponse> get(const std::string& url, const QueryPairs& query) const;

 private:
  HttpSettings settings_;
};

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a blank becomes "+",
// every other byte %XX in upper case.
std::string form_encode(const QueryPairs& pairs);

// The standard reason phrase of a status code ("Not Found" for 404), or none.
std::optional<std::string> reason_phrase(int status);

}  // namespace morvale::platform
