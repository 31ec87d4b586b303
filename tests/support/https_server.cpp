/*
 * Runs a TLS server on a thread of its own, with a key and self-signed certificate made in the
 * constructor. A handler that runs before routing records each request under a mutex, and the
 * query methods read that record under the same mutex. start() binds the port before it launches
 * the thread, so origin() is usable once it returns. The destructor stops the loop and joins the
 * thread.
 */
#include "support/https_server.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace quill::testing {
namespace {

// Owns both halves until the end of the HttpsServer constructor; the TLS context takes its own
// references, so freeing them there leaves the server working.
struct Credentials {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  ~Credentials() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

void add_extension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate is passed as both issuer and subject because it signs itself.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) throw std::runtime_error("certificate extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// A self-signed P-256 certificate for the address 127.0.0.1 and the given names, valid for a day.
void make_credentials(Credentials& out, const std::vector<std::string>& host_names) {
  out.key = EVP_EC_gen("P-256");
  out.certificate = X509_new();
  if (out.key == nullptr || out.certificate == nullptr) throw std::runtime_error("certificate key");
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(out.certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(out.certificate), 1);
  // Starting an hour back tolerates a small difference between clocks.
  X509_gmtime_adj(X509_getm_notBefore(out.certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(out.certificate), 86400);
  X509_set_pubkey(out.certificate, out.key);
  X509_NAME* name = X509_get_subject_name(out.certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("quillstead test server"),
                             -1, -1, 0);
  X509_set_issuer_name(out.certificate, name);
  add_extension(out.certificate, NID_basic_constraints, "critical,CA:TRUE");
  // "hash" is computed from the public key, so the key must already be set on the certificate.
  add_extension(out.certificate, NID_subject_key_identifier, "hash");
  std::string alt_names = "IP:127.0.0.1";
  for (const std::string& host : host_names) alt_names += ",DNS:" + host;
  add_extension(out.certificate, NID_subject_alt_name, alt_names.c_str());
  // Signing comes last because the signature covers every field and extension set above.
  if (X509_sign(out.certificate, out.key, EVP_sha256()) == 0) throw std::runtime_error("certificate signing");
}

std::string pem_of(X509* certificate) {
  BIO* memory = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(memory, certificate);
  char* data = nullptr;
  const long length = BIO_get_mem_data(memory, &data);
  // `data` points into the BIO's own memory, so it is copied before the BIO is freed.
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(memory);
  return pem;
}

}  // namespace

HttpsServer::HttpsServer(std::vector<std::string> host_names) {
  Credentials credentials;
  make_credentials(credentials, host_names);
  certificate_pem_ = pem_of(credentials.certificate);
  server_ = std::make_unique<httplib::SSLServer>(credentials.certificate, credentials.key);
  if (!server_->is_valid()) throw std::runtime_error("TLS server set-up");
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    std::lock_guard<std::mutex> held(mutex_);
    requests_.push_back(request);
    // Unhandled lets the request go on to the registered routes, so recording it does not change
    // its answer.
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

HttpsServer::~HttpsServer() {
  // Without a started thread there is no loop to stop.
  if (!thread_.joinable()) return;
  // A stop before the accept loop runs would be lost, and the join would never end.
  while (!server_->is_running() && !ended_) std::this_thread::yield();
  server_->stop();
  thread_.join();
}

void HttpsServer::start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    // Set even when listening ends at once, so the destructor's wait for is_running() cannot spin
    // for ever.
    ended_ = true;
  });
}

std::string HttpsServer::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> HttpsServer::requested_paths() const {
  std::lock_guard<std::mutex> held(mutex_);
  std::vector<std::string> paths;
  for (const auto& request : requests_) paths.push_back(request.path);
  return paths;
}

std::string HttpsServer::header_of(const std::string& path, const std::string& header) const {
  std::lock_guard<std::mutex> held(mutex_);
  // Of several requests for one path, the earliest answers.
  for (const auto& request : requests_) {
    if (request.path == path) return request.get_header_value(header);
  }
  return {};
}

}  // namespace quill::testing
