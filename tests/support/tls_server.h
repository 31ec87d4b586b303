#pragma once
// An HTTPS server on 127.0.0.1 for tests, with a self-signed certificate made for each run that
// names the loopback address and the host names a test asks for. Clients trust that certificate
// alone, so nothing a test sends can leave the machine.
#include <httplib.h>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quill::testing {

class TlsServer {
 public:
  explicit TlsServer(std::initializer_list<std::string> host_names = {});
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  // Register routes, then start().
  httplib::Server& routes() { return *server_; }
  void start();

  int port() const { return port_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  const std::string& certificate_pem() const { return certificate_pem_; }

  // Every request received so far, in order.
  std::vector<httplib::Request> requests() const;
  std::size_t count_of(const std::string& path) const;

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::string certificate_pem_;
  int port_ = -1;
  std::thread thread_;
  std::atomic<bool> ended_{false};
  mutable std::mutex mutex_;
  std::vector<httplib::Request> requests_;
};

// A port on 127.0.0.1 that nothing listens on at the moment of the call.
int free_loopback_port();

}  // namespace quill::testing
