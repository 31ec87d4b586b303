#pragma once
// The Google sign-in's HTTPS client: one request at a time, no redirect followed, the whole
// exchange within a time limit, optionally trusting given certificates and sending a host's
// requests elsewhere (for tests).
#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill {

struct CurlCloser {
  void operator()(CURL* curl) const noexcept { curl_easy_cleanup(curl); }
};
struct ListCloser {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListCloser>;

struct HttpReply {
  long status = 0;
  std::string body;
  std::optional<std::string> content_type;
};

// One client for requests that follow no redirect and end within `timeout`, connect to body.
class HttpsClient {
 public:
  // `trusted_ca_pem`: PEM certificates trusted in place of the system's store; empty means the
  // system's store. `connect_to`: curl CONNECT_TO entries ("host:port:address:port").
  static std::optional<HttpsClient> make(std::string trusted_ca_pem, const std::vector<std::string>& connect_to,
                                         std::chrono::milliseconds timeout);

  // Sends the request and reads the reply. `limit`, when given, ends the transfer as soon as the
  // body would grow past it. None when no complete reply arrived.
  std::optional<HttpReply> send(const std::string& url, const std::vector<std::string>& headers,
                                const std::optional<std::string>& post_body,
                                std::optional<std::size_t> limit = std::nullopt);

 private:
  HttpsClient() = default;
  std::unique_ptr<CURL, CurlCloser> curl_;
  HeaderList connect_to_;
  std::string trusted_ca_pem_;  // PEM certificates trusted in place of the system's store, when not empty
  std::chrono::milliseconds timeout_{0};
};

}  // namespace quill
