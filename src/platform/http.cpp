/*
 * Performs blocking GET requests, each through a new libcurl easy handle, after a global init that
 * runs once. get() adds the form-encoded query to the URL, applies the fixed TLS and protocol
 * settings, and points the header and body callbacks at a Transfer of its own. on_header records
 * the status when the final head ends and aborts on a non-2xx status or an announced body over the
 * limit; on_body aborts once the collected body would pass it. get() then turns those flags into a
 * failure or an HttpResponse.
 */
#include "platform/http.hpp"

#include <curl/curl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace morvale::platform {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// libcurl's global set-up is not safe to race with the first easy handle on every build, so it
// runs once, before any handle exists. It is never undone: handles may live on worker threads
// until the process ends.
void init_curl_once() {
  static std::once_flag once;
  // call_once also makes concurrent first callers wait until the init has finished.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer collects. The status is checked as soon as the response head is complete,
// so an error status stops the transfer before its body is read.
struct Transfer {
  // on_header needs it to ask libcurl for the status code and the announced length.
  CURL* handle = nullptr;
  std::optional<std::size_t> max_body;
  int status = 0;
  // Set only by the final, non-1xx head; get() treats its absence as no response at all.
  bool head_done = false;
  bool refused_body = false;
  bool too_large = false;
  std::string body;
};

// A size of -1 (unknown) or 0 never exceeds the limit, and with no limit set nothing does.
bool exceeds_limit(const Transfer& t, curl_off_t size) {
  return t.max_body && size > 0 && static_cast<std::uint64_t>(size) > *t.max_body;
}

std::string too_large_text(std::size_t limit) {
  return "the body is larger than the limit of " + std::to_string(limit) + " bytes";
}

// libcurl calls this once per header line; a bare CRLF or LF marks the end of one head.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const bool blank_line =
      (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
  if (!blank_line) return n;
  long code = 0;
  curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
  if (code >= 100 && code < 200) return n;  // an interim head; the real one follows
  t->status = static_cast<int>(code);
  t->head_done = true;
  // Returning fewer bytes than were given makes libcurl abort with a write error, which get()
  // passes over because refused_body is set.
  if (code < 200 || code > 299) {
    t->refused_body = true;
    return 0;  // abort: the body of an error status is not read
  }
  curl_off_t announced = -1;
  // Stays -1 when the server announces no length, which leaves the check to on_body.
  curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (exceeds_limit(*t, announced)) {
    t->too_large = true;
    return 0;  // abort before the first byte of a body too long to keep
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Checks the total after this chunk: with a limit of 1000 and 900 bytes held, a 200-byte chunk
  // makes 1100, and none of it is kept.
  if (exceeds_limit(*t, static_cast<curl_off_t>(t->body.size() + n))) {
    t->too_large = true;
    return 0;  // abort: an endless or oversized body must not fill memory
  }
  t->body.append(data, n);
  return n;
}

void apply_settings(CURL* h, const HttpSettings& s, char* error_buffer) {
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for DNS timeouts
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are not followed, so a 3xx reaches on_header as a non-2xx status and its body is
  // refused.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to match the host name.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (s.timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(s.timeout->count()));
  if (!s.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, s.user_agent.c_str());
  if (s.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, s.ca_file->c_str());
}

// Prefers the error buffer's specific message to the generic text for the code.
std::string describe(CURLcode code, const char* error_buffer) {
  if (error_buffer[0] != '\0') return error_buffer;
  return curl_easy_strerror(code);
}

bool form_safe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}

void append_form_encoded(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (form_safe(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High nibble, then low: '/' (0x2F) becomes %2F, so "a b/c" encodes as a+b%2Fc.
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
}

}  // namespace

// Joins the pairs with '&' in their order: ("q", "x y") and ("n", "1") give q=x+y&n=1. An empty
// list gives an empty string.
std::string form_encode(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    append_form_encoded(out, name);
    out += '=';
    append_form_encoded(out, value);
  }
  return out;
}

Result<HttpResponse> HttpClient::get(const std::string& url, const QueryPairs& query) const {
  init_curl_once();
  CurlHandle handle(curl_easy_init());
  if (!handle) return fail("failed to initialise the HTTP client");
  std::string full_url = url;
  // Joins with '&' when the URL already carries a query.
  if (!query.empty())
    full_url += (url.find('?') == std::string::npos ? "?" : "&") + form_encode(query);

  // Zero-filled so describe can tell whether libcurl wrote a message. It must outlive
  // curl_easy_perform, which writes into it.
  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  Transfer transfer;
  transfer.handle = handle.get();
  transfer.max_body = settings_.max_body_bytes;
  CURL* h = handle.get();
  apply_settings(h, settings_, error_buffer.data());
  curl_easy_setopt(h, CURLOPT_URL, full_url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(h);
  // Without a final head there is no status to report, so even a transfer that finished cleanly is
  // a failure.
  if (!transfer.head_done) {
    return fail(code == CURLE_OK ? "the server sent no response head"
                                 : describe(code, error_buffer.data()));
  }
  HttpResponse response;
  response.status = transfer.status;
  // A non-2xx status is a success of get(), with an empty body and no body_error.
  if (transfer.refused_body) return response;
  if (transfer.too_large) {
    // The partial body is dropped, and only the limit is reported.
    response.body_error = too_large_text(*transfer.max_body);
    return response;
  }
  // A transfer that broke after the head keeps whatever body had arrived and says why it stopped.
  if (code != CURLE_OK) response.body_error = describe(code, error_buffer.data());
  response.body = std::move(transfer.body);
  return response;
}

std::optional<std::string> reason_phrase(int status) {
  struct Entry {
    int code;
    const char* phrase;
  };
  // The registered status codes with the reason phrases of RFC 9110 and the extensions that
  // define the others.
  static constexpr Entry table[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Content Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Content"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // A linear scan; an unregistered code such as 299 gives none.
  for (const Entry& e : table) {
    if (e.code == status) return std::string(e.phrase);
  }
  return std::nullopt;
}

}  // namespace morvale::platform
