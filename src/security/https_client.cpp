/*
 * Wraps one curl handle that make prepares and send reuses for each request. The CA text, connect
 * list and timeout live in the client and are applied anew on every send, because the handle is
 * reset first. Failures at any stage come back as an empty optional, without a reason.
 */
#include "security/https_client.h"

#include <utility>

#include "platform/curl_setup.h"

namespace quill {

std::optional<HttpsClient> HttpsClient::make(std::string trusted_ca_pem, const std::vector<std::string>& connect_to,
                                             std::chrono::milliseconds timeout) {
  // Global setup has to come before the first easy handle is created.
  curl_global_setup();
  HttpsClient client;
  client.curl_.reset(curl_easy_init());
  if (!client.curl_) return std::nullopt;
  client.trusted_ca_pem_ = std::move(trusted_ca_pem);
  client.timeout_ = timeout;
  for (const std::string& entry : connect_to) {
    curl_slist* longer = curl_slist_append(client.connect_to_.get(), entry.c_str());
    if (longer == nullptr) return std::nullopt;
    // Append usually returns the same head, so ownership is released first; a plain reset would
    // free the list just extended. When append fails, the old list is still owned and freed.
    static_cast<void>(client.connect_to_.release());
    client.connect_to_.reset(longer);
  }
  return client;
}

std::optional<HttpReply> HttpsClient::send(const std::string& url, const std::vector<std::string>& headers,
                                           const std::optional<std::string>& post_body,
                                           std::optional<std::size_t> limit) {
  CURL* curl = curl_.get();
  // Drops the previous request's options, such as its POST body, but keeps live connections for
  // reuse.
  curl_easy_reset(curl);
  HeaderList header_list;
  for (const std::string& header : headers) {
    curl_slist* longer = curl_slist_append(header_list.get(), header.c_str());
    if (longer == nullptr) return std::nullopt;
    static_cast<void>(header_list.release());
    header_list.reset(longer);
  }
  struct Sink {
    std::string body;
    std::optional<std::size_t> limit;
  } sink{{}, limit};
  // The plus turns the lambda into a plain function pointer, which the variadic curl_easy_setopt
  // needs.
  auto write = +[](char* data, std::size_t size, std::size_t count, void* user) -> std::size_t {
    auto* target = static_cast<Sink*>(user);
    const std::size_t length = size * count;
    // Returning less than was offered makes curl abort. With a limit of 10 and 8 bytes held, 2
    // more pass, but 3 end the transfer and send answers none.
    if (target->limit && target->body.size() + length > *target->limit) return 0;
    target->body.append(data, length);
    return length;
  };
  bool ok = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count())) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write) == CURLE_OK;
  ok = ok && curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
  if (header_list) ok = ok && curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get()) == CURLE_OK;
  if (post_body) {
    ok = ok && curl_easy_setopt(curl, CURLOPT_POST, 1L) == CURLE_OK;
    // The explicit size lets the body contain zero bytes. Curl does not copy the data, so it must
    // outlive the transfer.
    ok = ok &&
         curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size())) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body->data()) == CURLE_OK;
  }
  if (!trusted_ca_pem_.empty()) {
    curl_blob authority{const_cast<char*>(trusted_ca_pem_.data()), trusted_ca_pem_.size(), CURL_BLOB_COPY};
    ok = ok && curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &authority) == CURLE_OK;
  }
  if (connect_to_) ok = ok && curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to_.get()) == CURLE_OK;
  if (!ok) return std::nullopt;
  // An HTTP error status still counts as success here: a 404 yields a reply with status 404, which
  // the caller must check.
  if (curl_easy_perform(curl) != CURLE_OK) return std::nullopt;
  HttpReply reply;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  char* content_type = nullptr;
  // The string belongs to the handle, so it is copied before the next request can invalidate it.
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type != nullptr) {
    reply.content_type = std::string(content_type);
  }
  reply.body = std::move(sink.body);
  return reply;
}

}  // namespace quill
