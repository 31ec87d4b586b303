#pragma once
// An HTTPS server on 127.0.0.1 for tests, with a certificate made for each run: the tests trust
// that certificate alone, so no request can leave the machine. The certificate names 127.0.0.1
// and any host names given, for requests that a client sends to those names at this address.
#include <httplib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quill::testing {

class HttpsServer {
 public:
  explicit HttpsServer(std::vector<std::string> host_names = {});
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // Register routes before start().
  httplib::Server& routes() { return *server_; }
  void start();

  // "https://127.0.0.1:<port>"
  std::string origin() const;
  int port() const { return port_; }
  // The PEM of the server's self-signed certificate, the one authority a client should trust.
  const std::string& certificate_pem() const { return certificate_pem_; }
  // The path of every request received so far, in order.
  std::vector<std::string> requested_paths() const;
  // The value of a header in the request for `path`; empty when absent or never requested.
  std::string header_of(const std::string& path, const std::string& header) const;

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::string certificate_pem_;
  int port_ = -1;
  std::thread thread_;
  std::atomic<bool> ended_{false};
  mutable std::mutex mutex_;
  std::vector<httplib::Request> requests_;
};

}  // namespace quill::testing
