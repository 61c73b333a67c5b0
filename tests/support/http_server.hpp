#pragma once
// A real HTTP(S) server on 127.0.0.1 for the notification tests: tests/support/notify_server.py
// run as a child process, killed and reaped when the owner goes. The answer is chosen by the
// first path segment of the base URL (see the script).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.hpp"

namespace morvale::testing {

// A certificate authority and a server certificate it signed, made with the openssl CLI.
struct TestCertificates {
  std::filesystem::path ca_pem;
  std::filesystem::path server_pem;
  std::filesystem::path server_key;
  // Makes them in dir; the server certificate names only the address 127.0.0.1.
  // Throws std::runtime_error when openssl fails.
  static TestCertificates create(const std::filesystem::path& dir);
};

class TestHttpServer {
 public:
  // Starts the server, plain or with TLS. Throws std::runtime_error when it does not come up.
  explicit TestHttpServer(const std::optional<TestCertificates>& tls = std::nullopt);

  int port() const { return port_; }
  // scheme://host:port/scenario, the base URL the client appends "/api/notifications" to.
  std::string url(std::string_view scenario, std::string_view host = "127.0.0.1") const;

 private:
  std::optional<platform::Process> process_;
  int port_ = 0;
  bool tls_ = false;
};

}  // namespace morvale::testing
