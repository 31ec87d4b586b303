/*
 * Turns one request into one blocking libcurl transfer on a handle kept between calls. send()
 * resets the handle, sets its options and runs the transfer, during which curl calls take_chunk
 * with body bytes and, when a stall limit is set, watch_stall to check the time. Both reach the
 * request and the reply through a Transfer on send()'s stack, where they can record why they
 * stopped, since curl's own code for a stop by a callback is generic. send() then turns that
 * reason, or else curl's code, into an HttpFailure.
 */
#include "platform/https_client.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/curl_setup.h"
#include "platform/fd_write.h"

namespace quill {
namespace {

// curl_slist_append returns the head of the extended list, or null with the old list untouched. On
// success the old nodes are part of the returned list, so release() must come before reset(),
// which would otherwise free them.
[[nodiscard]] bool append(HeaderList& list, const std::string& entry) {
  curl_slist* longer = curl_slist_append(list.get(), entry.c_str());
  if (longer == nullptr) return false;
  static_cast<void>(list.release());
  list.reset(longer);
  return true;
}

// One transfer's state, shared by curl's callbacks.
struct Transfer {
  CURL* curl;
  const HttpsRequest* request;
  HttpReply* reply;
  std::optional<HttpFailure> failure;  // why a callback ended the transfer
  // Starts before the transfer does, so connecting and waiting for the first body bytes count
  // toward the stall limit too.
  std::chrono::steady_clock::time_point last_arrival = std::chrono::steady_clock::now();
};

// curl reports -1 for an unknown length, which becomes none; 0 stays a real announcement of an
// empty body.
[[nodiscard]] std::optional<std::uint64_t> announced_length(CURL* curl) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(length);
}

// Returning 0 for a chunk that holds bytes makes curl end the transfer. The bound is inclusive:
// with `largest_body` 10 and 8 bytes received, a chunk of 2 is taken and a chunk of 3 is refused
// before any of it is stored.
std::size_t take_chunk(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const HttpsRequest& request = *transfer->request;
  HttpReply& reply = *transfer->reply;
  // No exception may unwind through curl's C frames; growing the body can throw, and so can the
  // caller's `progress`.
  try {
    // A body past its bound ends here, whatever length the server announced.
    if (request.largest_body && reply.received + length > *request.largest_body) {
      transfer->failure = HttpFailure{HttpFailure::Kind::TooLarge, {}, 0, true};
      return 0;
    }
    if (reply.file) {
      if (!write_all(reply.file->fd(), std::string_view(data, length))) {
        transfer->failure = HttpFailure{HttpFailure::Kind::File, {}, errno, true};
        return 0;
      }
    } else {
      reply.body.append(data, length);
    }
    reply.received += length;
    // Taken after the chunk is stored, so a slow disk write does not count as silence from the
    // server.
    transfer->last_arrival = std::chrono::steady_clock::now();
    if (request.progress) {
      long status = 0;
      curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
      // The body of an error answer or of an unfollowed redirect is still collected, but not
      // reported as progress.
      if (status >= 200 && status <= 299) request.progress(length, announced_length(transfer->curl));
    }
  } catch (...) {
    return 0;  // ends the transfer with a write error
  }
  return length;
}

// Called by curl often while bytes flow and about once a second while none do.
int watch_stall(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  // `stall` is read without a check because send() installs this callback only when the request
  // has one.
  if (std::chrono::steady_clock::now() - transfer->last_arrival <= *transfer->request->stall) return 0;
  transfer->failure = HttpFailure{HttpFailure::Kind::Stalled, {}, 0, false};
  return 1;
}

// curl reads zero as "no limit"; every limit here is a real one.
long milliseconds(std::chrono::milliseconds duration) {
  // Zero and negative durations become 1, so a `whole_time` left at its default of 0 gives a limit
  // of 1 ms.
  return static_cast<long>(std::max<std::chrono::milliseconds::rep>(duration.count(), 1));
}

}  // namespace

std::optional<HttpsClient> HttpsClient::make(std::string trusted_ca_pem, const std::vector<std::string>& connect_to) {
  curl_global_setup();
  HttpsClient client;
  client.curl_.reset(curl_easy_init());
  if (!client.curl_) return std::nullopt;
  client.trusted_ca_pem_ = std::move(trusted_ca_pem);
  for (const std::string& entry : connect_to) {
    if (!append(client.connect_to_, entry)) return std::nullopt;
  }
  return client;
}

std::expected<HttpReply, HttpFailure> HttpsClient::send(const HttpsRequest& request) {
  const HttpFailure cannot{HttpFailure::Kind::Client, "The HTTPS client could not be set up.", 0, false};
  CURL* curl = curl_.get();
  // Drops the previous request's options, among them pointers to that call's locals, while curl
  // keeps its open connections for reuse.
  curl_easy_reset(curl);
  HeaderList header_list;
  for (const std::string& header : request.headers) {
    if (!append(header_list, header)) return std::unexpected(cannot);
  }
  HttpReply reply;
  if (request.body_folder) {
    auto file = UnnamedFile::create(*request.body_folder);
    if (!file) return std::unexpected(HttpFailure{HttpFailure::Kind::File, {}, file.error(), false});
    reply.file.emplace(std::move(*file));
  }
  // curl holds plain pointers to this, to `error` and to `header_list`, so all three must outlive
  // curl_easy_perform.
  Transfer transfer{curl, &request, &reply, std::nullopt};
  std::array<char, CURL_ERROR_SIZE> error{};

  // Once one option is refused, `ok` skips the later ones and send() answers `cannot` without
  // starting a transfer.
  bool ok = curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  // Keeps curl from using signals for its time-outs, which does not mix with threads.
  ok = ok && curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(request.whole_time)) == CURLE_OK;
  if (request.connect_time) {
    ok = ok && curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(*request.connect_time)) == CURLE_OK;
  }
  if (request.stall) {
    ok = ok && curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watch_stall) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
    // curl does not call the progress function unless NOPROGRESS is switched off.
    ok = ok && curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  }
  if (request.largest_body) {
    // An announced length past the bound is refused before any of the body is read.
    ok = ok && curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.largest_body)) ==
                   CURLE_OK;
  }
  ok = ok && curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error.data()) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_chunk) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  if (header_list) ok = ok && curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get()) == CURLE_OK;
  if (request.post_body) {
    ok = ok && curl_easy_setopt(curl, CURLOPT_POST, 1L) == CURLE_OK;
    // With an explicit size curl does not look for a terminating zero, so a body may contain zero
    // bytes. POSTFIELDS is not copied: the request's string must stay unchanged until the transfer
    // ends.
    ok = ok && curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                                static_cast<curl_off_t>(request.post_body->size())) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.post_body->data()) == CURLE_OK;
  }
  if (!trusted_ca_pem_.empty()) {
    // The given certificates alone: the system's folder of authorities is dropped as well as its
    // bundle, or a certificate from that folder would still be trusted.
    curl_blob authority{const_cast<char*>(trusted_ca_pem_.data()), trusted_ca_pem_.size(), CURL_BLOB_COPY};
    ok = ok && curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &authority) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  if (connect_to_) ok = ok && curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to_.get()) == CURLE_OK;
  if (!ok) return std::unexpected(cannot);

  const CURLcode code = curl_easy_perform(curl);
  // Asked for after a failure as well; a status of 0 means no response had arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  if (code != CURLE_OK) {
    HttpFailure failure;
    // A callback's reason goes first, as `code` then says only that writing failed or a callback
    // aborted.
    if (transfer.failure) {
      failure = std::move(*transfer.failure);
    } else if (code == CURLE_FILESIZE_EXCEEDED) {
      failure.kind = HttpFailure::Kind::TooLarge;
    } else {
      failure.kind = HttpFailure::Kind::Transport;
      failure.text = error[0] != '\0' ? std::string(error.data()) : std::string(curl_easy_strerror(code));
    }
    // Replaces what the callback stored: a stall in the middle of a body counts as received,
    // although watch_stall wrote false.
    failure.status_received = reply.status != 0;
    return std::unexpected(std::move(failure));
  }
  reply.announced_length = announced_length(curl);
  char* content_type = nullptr;
  // The string belongs to the handle, hence the copy into the reply.
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type != nullptr) {
    reply.content_type = std::string(content_type);
  }
  if (reply.file) {
    // On a failed flush `reply` is destroyed on return, and the file goes with it.
    if (auto synced = reply.file->sync(); !synced) {
      return std::unexpected(HttpFailure{HttpFailure::Kind::File, {}, synced.error(), true});
    }
  }
  return reply;
}

}  // namespace quill
