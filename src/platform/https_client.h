#pragma once
// The program's one HTTPS client, for the Google sign-in and the updater alike: HTTPS only, no
// redirect followed, every request held to a time limit, a body bounded in size and kept in
// memory or streamed to a file without a name, optionally trusting given certificates alone and
// sending a host's requests elsewhere (for tests).
#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/unnamed_file.h"

namespace quill {

struct CurlCloser {
  void operator()(CURL* curl) const noexcept { curl_easy_cleanup(curl); }
};
struct ListCloser {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListCloser>;

// Called for each chunk of a successful answer's body: the chunk's length and the length the
// server announced, when it announced one.
using BodyProgress = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> total_length)>;

struct HttpsRequest {
  std::string url;
  std::vector<std::string> headers;
  std::optional<std::string> post_body;  // a POST with this body; a GET when none
  // From connecting until the body is read.
  std::chrono::milliseconds whole_time{0};
  // Connecting alone; bounded by `whole_time` only when none.
  std::optional<std::chrono::milliseconds> connect_time;
  // The longest wait for the next bytes; no such bound when none.
  std::optional<std::chrono::milliseconds> stall;
  // A body longer than this is refused: at once when the server announces its length, else as
  // soon as it grows past it.
  std::optional<std::uint64_t> largest_body;
  // The body goes to a file without a name in this folder, handed back only when it arrived
  // whole and reached the disk; in memory when none.
  std::optional<std::filesystem::path> body_folder;
  BodyProgress progress;
};

struct HttpReply {
  long status = 0;
  std::string body;  // empty when the body went to `file`
  std::optional<UnnamedFile> file;
  std::uint64_t received = 0;  // the body's length
  std::optional<std::uint64_t> announced_length;
  std::optional<std::string> content_type;
};

struct HttpFailure {
  enum class Kind {
    Client,     // the request could not be made
    Transport,  // curl's words in `text`: no connection, a refused certificate, a time-out, ...
    TooLarge,   // the body passed `largest_body`
    Stalled,    // no bytes arrived for `stall`
    File,       // the body's file could not be made or written: `error` is the errno
  };
  Kind kind = Kind::Client;
  std::string text;
  int error = 0;
  bool status_received = false;  // the failure came while the body was read
};

class HttpsClient {
 public:
  // `trusted_ca_pem`: PEM certificates trusted in place of the system's store, which is then not
  // consulted at all; empty means the system's store. `connect_to`: curl CONNECT_TO entries
  // ("host:port:address:port").
  [[nodiscard]] static std::optional<HttpsClient> make(std::string trusted_ca_pem, const std::vector<std::string>& connect_to = {});

  // Sends the request and reads the whole reply; a failure whenever no complete reply arrived.
  [[nodiscard]] std::expected<HttpReply, HttpFailure> send(const HttpsRequest& request);

 private:
  HttpsClient() = default;
  std::unique_ptr<CURL, CurlCloser> curl_;
  HeaderList connect_to_;
  std::string trusted_ca_pem_;
};

}  // namespace quill
