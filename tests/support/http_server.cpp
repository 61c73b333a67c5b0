/*
 * Starts a local test web server and makes the certificates it needs for TLS, in both cases by
 * running external programs. TestCertificates::create runs openssl three times in a fixed order: a
 * self-signed authority, then a server key and request, then the authority signs that request.
 * TestHttpServer spawns the Python script with its standard output piped, passing the server
 * certificate and key when TLS is wanted. It reads the port from the first line the script prints,
 * and url builds addresses from that port and the scheme.
 */
#include "support/http_server.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace morvale::testing {
namespace {

// Prepends the program name to args and runs it to the end; throws both when openssl cannot be
// started and when it exits unsuccessfully, carrying its stderr text in the second case.
void run_openssl(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto out = platform::run_to_completion(argv);
  if (!out) throw std::runtime_error("openssl did not start: " + out.error());
  if (!out->status.success()) throw std::runtime_error("openssl failed: " + out->err);
}

// Reads the first line the child prints, byte by byte so nothing after it is taken.
std::string read_line(int fd) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

}  // namespace

TestCertificates TestCertificates::create(const std::filesystem::path& dir) {
  // The three paths returned to the caller; ca.key, server.csr and server.ext are also left in dir
  // as by-products.
  TestCertificates c{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
  const auto ca_key = dir / "ca.key", csr = dir / "server.csr", ext = dir / "server.ext";
  // Key options shared by both req runs: a fresh P-256 key each time, written unencrypted.
  const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                       "-nodes"};
  std::vector<std::string> ca_args = {"req", "-x509"};
  ca_args.insert(ca_args.end(), ec.begin(), ec.end());
  ca_args.insert(ca_args.end(),
                 {"-keyout", ca_key.string(), "-out", c.ca_pem.string(), "-days", "2", "-subj",
                  "/CN=Morvale Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                  "keyUsage=critical,keyCertSign,cRLSign"});
  // The authority must exist before the third run, which signs with its certificate and key.
  run_openssl(ca_args);
  std::vector<std::string> req_args = {"req"};
  req_args.insert(req_args.end(), ec.begin(), ec.end());
  req_args.insert(req_args.end(), {"-keyout", c.server_key.string(), "-out", csr.string(), "-subj",
                                   "/CN=Morvale Test Server"});
  run_openssl(req_args);
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before openssl reads it as -extfile.
  std::ofstream(ext) << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                        "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n";
  run_openssl({"x509", "-req", "-in", csr.string(), "-CA", c.ca_pem.string(), "-CAkey",
               ca_key.string(), "-CAcreateserial", "-out", c.server_pem.string(), "-days", "2",
               "-extfile", ext.string()});
  return c;
}

// tls_ only records whether certificates were given; their paths are passed to the script as two
// extra arguments.
TestHttpServer::TestHttpServer(const std::optional<TestCertificates>& tls) : tls_(tls.has_value()) {
  platform::SpawnOptions options;
  options.argv = {"python3", std::string(MORVALE_SOURCE_DIR) + "/tests/support/notify_server.py"};
  if (tls) {
    options.argv.push_back(tls->server_pem.string());
    options.argv.push_back(tls->server_key.string());
  }
  options.out = platform::Stdio::pipe;
  auto child = platform::Process::spawn(options);
  if (!child) throw std::runtime_error("test server did not start: " + child.error());
  process_.emplace(std::move(child).value());
  platform::Pipe out = process_->take_stdout();
  // Blocks until the script prints its first line; for example "8443\n" gives port 8443.
  const std::string line = read_line(out.fd());
  port_ = std::atoi(line.c_str());
  // atoi gives 0 for an empty or non-numeric line, so a script that failed before printing lands
  // here.
  if (port_ <= 0) throw std::runtime_error("test server printed no port: '" + line + "'");
}

std::string TestHttpServer::url(std::string_view scenario, std::string_view host) const {
  return std::string(tls_ ? "https://" : "http://") + std::string(host) + ":" +
         std::to_string(port_) + "/" + std::string(scenario);
}

}  // namespace morvale::testing
