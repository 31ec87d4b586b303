// The program's one HTTPS client against real TLS servers on 127.0.0.1: its size cap, its wait
// between bytes, its progress, its body streamed to a file without a name, and the certificates
// it trusts.
#include "platform/https_client.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/https_server.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

// Runs the HTTPS client against local TLS servers whose routes each misbehave in one way or answer
// normally. A test builds a request for a route, sets the limit it is about, sends it with a
// chosen trusted certificate and inspects the reply or the kind of failure. Bodies go to memory
// or, when body_folder is set, to a file reached through its descriptor, so the folder is expected
// to look empty either way. Route handlers share the fixture's body, a stop flag and a release
// signal, which TearDown sets so that the server's threads can finish. The constant is the size of
// the pieces in which the routes send.
constexpr std::size_t kChunk = 16 * 1024;

// Used to show that nothing is left behind: a file without a name does not appear in the listing.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// Reads at explicit offsets with pread, so it starts at the first byte wherever the client's
// writes left the descriptor's position.
std::string read_all(int fd) {
  std::string bytes;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

class HttpsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 200 KB in chunks of 16 KiB, its length announced.
    server_.routes().Get("/announced", [this](const httplib::Request&, httplib::Response& response) {
      // The provider runs after this handler has returned, so it captures a copy of the body and
      // not a reference to this local.
      const std::string body = body_;
      response.set_content_provider(body.size(), "application/octet-stream",
                                    [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      // Each call sends one piece from the given offset, and the
                                      // last is shorter: 200000 bytes make 12 full pieces and one
                                      // of 3392.
                                      return sink.write(body.data() + offset, std::min(kChunk, body.size() - offset));
                                    });
    });
    // The same bytes without a length.
    server_.routes().Get("/unannounced", [this](const httplib::Request&, httplib::Response& response) {
      const std::string body = body_;
      response.set_chunked_content_provider("application/octet-stream",
                                            [body](std::size_t offset, httplib::DataSink& sink) {
                                              // Without an announced length the server cannot tell
                                              // where the body ends; done() has to say so.
                                              if (offset >= body.size()) {
                                                sink.done();
                                                return true;
                                              }
                                              return sink.write(body.data() + offset,
                                                                std::min(kChunk, body.size() - offset));
                                            });
    });
    server_.routes().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content(std::string(5000, 'x'), "text/plain");
    });
    // Bytes without end and without a length, or under a length of 1 GiB announced up front.
    const auto endless = [stop = stop_](std::size_t, httplib::DataSink& sink) {
      const std::string chunk(kChunk, 'e');
      // The flag is looked at between pieces, so the loop ends at TearDown even if the connection
      // stays open. A failed write means that the client has gone and ends it sooner.
      while (!*stop) {
        if (!sink.write(chunk.data(), chunk.size())) return false;
      }
      return false;
    };
    server_.routes().Get("/endless", [endless](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("application/octet-stream", endless);
    });
    server_.routes().Get("/huge", [endless](const httplib::Request&, httplib::Response& response) {
      // The length of 1 GiB is far over the cap in the tests and is known from the headers,
      // whereas /endless can be found too large only by counting what arrives.
      response.set_content_provider(std::size_t{1} << 30, "application/octet-stream",
                                    [endless](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      return endless(offset, sink);
                                    });
    });
    // Half of the body, then nothing until the test ends.
    server_.routes().Get("/held", [this](const httplib::Request&, httplib::Response& response) {
      const std::string body = body_;
      auto release = release_;
      response.set_content_provider(body.size(), "application/octet-stream",
                                    [body, release](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      // The first call sends 100000 bytes. The next one blocks on
                                      // the shared future and then gives up, so the announced
                                      // length is never reached.
                                      if (offset == 0) return sink.write(body.data(), body.size() / 2);
                                      release.wait();
                                      return false;
                                    });
    });
    server_.start();
    other_server_.start();
  }

  // Both signals must be given before the servers are destroyed with the fixture; a handler still
  // waiting in /held or looping in /endless would keep its server thread busy.
  void TearDown() override {
    *stop_ = true;
    release_promise_.set_value();
  }

  // The expectation is not a fatal one because gtest's ASSERT macros cannot be used in a function
  // that returns a value.
  HttpsClient client(const std::string& trusted) {
    auto made = HttpsClient::make(trusted);
    EXPECT_TRUE(made.has_value());
    return std::move(*made);
  }

  HttpsRequest get(const std::string& path) const {
    HttpsRequest request;
    request.url = server_.origin() + path;
    // Long enough that the limit under test, such as a stall of 1 s, is reached first.
    request.whole_time = 60s;
    return request;
  }

  std::string body_ = [] {
    std::string bytes(200 * 1000, '\0');
    // The pattern repeats every 251 bytes, which does not divide the piece size of 16384. Pieces
    // that were swapped, lost or repeated would therefore change the content and not just the
    // length.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
  }();
  testing::TempDir dir_;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::promise<void> release_promise_;
  // Must be declared after release_promise_, since members are initialised in order and this one
  // takes its future from the promise.
  std::shared_future<void> release_ = release_promise_.get_future().share();
  // The servers come last so that they are destroyed first, while the body and the signals their
  // handlers use still exist.
  testing::HttpsServer server_;
  testing::HttpsServer other_server_;
};

TEST_F(HttpsClientTest, ABodyPastItsCapEndsTheTransferAndLeavesNoFile) {
  struct Case {
    const char* path;
    bool to_file;
  };
  // Covers a body found too large by counting and one whose announced length already exceeds the
  // cap, in memory and to a file.
  for (const Case& c : {Case{"/endless", false}, Case{"/endless", true}, Case{"/huge", false}, Case{"/huge", true},
                        Case{"/announced", true}}) {
    SCOPED_TRACE(std::string(c.path) + (c.to_file ? " to a file" : " in memory"));
    HttpsRequest request = get(c.path);
    request.largest_body = 100 * 1000;  // half of what /announced sends
    if (c.to_file) request.body_folder = dir_.path();
    auto reply = client(server_.certificate_pem()).send(request);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().kind, HttpFailure::Kind::TooLarge);
    EXPECT_TRUE(names_in(dir_.path()).empty());
  }

  // At the cap exactly, the whole body arrives, in memory or in its file.
  for (const bool to_file : {false, true}) {
    HttpsRequest request = get("/announced");
    // The cap is inclusive: a body of exactly 200000 bytes is accepted.
    request.largest_body = body_.size();
    if (to_file) request.body_folder = dir_.path();
    auto reply = client(server_.certificate_pem()).send(request);
    ASSERT_TRUE(reply.has_value()) << reply.error().text;
    EXPECT_EQ(reply->received, body_.size());
    if (to_file) {
      ASSERT_TRUE(reply->file.has_value());
      // The bytes are delivered in one place: with a file the in-memory body stays empty, and
      // without one there is no file.
      EXPECT_TRUE(reply->body.empty());
      EXPECT_EQ(read_all(reply->file->fd()), body_);
      EXPECT_TRUE(names_in(dir_.path()).empty()) << "the file has no name";
    } else {
      EXPECT_FALSE(reply->file.has_value());
      EXPECT_EQ(reply->body, body_);
    }
  }
}

TEST_F(HttpsClientTest, ATransferThatStallsIsEndedAndLeavesNoFile) {
  HttpsRequest request = get("/held");
  // The limit is on the wait between bytes, not on the whole transfer, which may take 60 s. Half
  // the body arrives at once, then a second of silence ends it.
  request.stall = 1s;
  request.body_folder = dir_.path();
  std::uint64_t progressed = 0;
  request.progress = [&progressed](std::size_t length, std::optional<std::uint64_t>) { progressed += length; };
  auto reply = client(server_.certificate_pem()).send(request);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().kind, HttpFailure::Kind::Stalled);
  // The headers and half the body had arrived, so the failure says that a status was received,
  // unlike the refused certificates further down.
  EXPECT_TRUE(reply.error().status_received);
  EXPECT_EQ(progressed, body_.size() / 2);
  EXPECT_TRUE(names_in(dir_.path()).empty());
}

TEST_F(HttpsClientTest, ProgressCountsEveryChunkOfASuccessfulBody) {
  struct Case {
    const char* path;
    std::optional<std::uint64_t> total;
    bool counted;
  };
  for (const Case& c : {Case{"/announced", 200 * 1000, true}, Case{"/unannounced", std::nullopt, true},
                        Case{"/missing", 5000, false}}) {
    SCOPED_TRACE(c.path);
    HttpsRequest request = get(c.path);
    request.body_folder = dir_.path();
    std::uint64_t progressed = 0;
    std::size_t calls = 0;
    // Collects just the totals that differ from the expected one, so an empty list means that they
    // all matched.
    std::vector<std::optional<std::uint64_t>> totals;
    request.progress = [&](std::size_t length, std::optional<std::uint64_t> total) {
      progressed += length;
      ++calls;
      if (total != c.total) totals.push_back(total);
    };
    auto reply = client(server_.certificate_pem()).send(request);
    // A 404 is still a reply and not a failure: the transfer worked, and the caller has to look at
    // the status.
    ASSERT_TRUE(reply.has_value()) << reply.error().text;
    EXPECT_EQ(reply->announced_length, c.total);
    if (c.counted) {
      EXPECT_EQ(reply->status, 200);
      EXPECT_EQ(progressed, body_.size());
      // The body is sent in 13 pieces, but how they are grouped on arrival is up to the network,
      // so the test asks for more than one call and no exact number.
      EXPECT_GT(calls, 1u) << "one call for each chunk";
      EXPECT_TRUE(totals.empty()) << "every call carries the announced length, or none";
      EXPECT_EQ(read_all(reply->file->fd()), body_);
    } else {
      EXPECT_EQ(reply->status, 404);
      EXPECT_EQ(calls, 0u) << "the body of a refusal is no progress";
    }
  }
}

TEST_F(HttpsClientTest, OnlyTheGivenCertificatesAreTrusted) {
  struct Case {
    const char* name;
    std::string trusted;
    bool reached;
  };
  // The same request is sent three times and just the trusted certificate differs, so that alone
  // decides whether the server is reached.
  for (const Case& c : {Case{"its own certificate", server_.certificate_pem(), true},
                        Case{"another server's certificate", other_server_.certificate_pem(), false},
                        Case{"the system's store", "", false}}) {
    SCOPED_TRACE(c.name);
    HttpsRequest request = get("/announced");
    request.body_folder = dir_.path();
    auto reply = client(c.trusted).send(request);
    EXPECT_EQ(reply.has_value(), c.reached);
    if (!reply) {
      EXPECT_EQ(reply.error().kind, HttpFailure::Kind::Transport);
      // The certificate is checked during the TLS handshake, before a request is sent, so there
      // can be no status yet.
      EXPECT_FALSE(reply.error().status_received);
      EXPECT_FALSE(reply.error().text.empty());
    }
    EXPECT_TRUE(names_in(dir_.path()).empty());
  }
}

TEST_F(HttpsClientTest, AFolderThatCannotHoldTheBodyIsAFileFailure) {
  HttpsRequest request = get("/announced");
  // The client does not create the missing folder. The failure is of its own kind and carries the
  // errno, so a caller can tell a local disk problem from a network one.
  request.body_folder = dir_.path() / "absent";
  auto reply = client(server_.certificate_pem()).send(request);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().kind, HttpFailure::Kind::File);
  EXPECT_EQ(reply.error().error, ENOENT);
}

}  // namespace
}  // namespace quill
