#include "security/loopback_listener.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "support/loopback_port.h"
#include "support/descriptors.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

const std::string kState = "Zx7-abcdefghijklmnopqrstuvwxyz0123456789_AB";

struct Sent {
  std::string method;
  std::string target;
  int expected_status;
};

struct ListenerCase {
  std::string name;
  std::vector<Sent> requests;  // the last one decides
  CallbackResult result;
};

class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override {
    if (task_.valid()) task_.wait();
  }

  void start() {
    port_ = testing::free_loopback_port();
    auto listener = LoopbackListener::bind("127.0.0.1", port_);
    ASSERT_TRUE(listener.has_value()) << listener.error();
    task_ = spawn_callback_listener(std::move(*listener), kState, timing_);
  }

  httplib::Result send(const Sent& sent) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(10s);
    client.set_url_encode(false);
    if (sent.method == "GET") return client.Get(sent.target);
    if (sent.method == "HEAD") return client.Head(sent.target);
    return client.Post(sent.target, "state=" + kState + "&code=c", "application/x-www-form-urlencoded");
  }

  CallbackTiming timing_{30s, 50ms};
  int port_ = 0;
  std::future<CallbackResult> task_;
};

std::string callback(const std::string& query) { return "/callback?" + query; }

TEST_F(ListenerTest, EachRequestGetsItsPageAndOnlyTheRightCallbackEndsTheWait) {
  // The last request of a case ends its listener, so each case gets a listener of its own.
  const std::vector<ListenerCase> cases = {
      {"other paths and wrong states keep waiting",
       {{"GET", "/favicon.ico", 400},
        {"GET", callback("state=" + kState.substr(0, 42) + "C&code=c1"), 400},
        {"GET", callback("state=" + kState + "&state=" + kState + "&code=c1"), 400},
        {"GET", callback("code=c1"), 400},
        {"HEAD", callback("state=" + kState + "&code=c1"), 400},
        {"POST", callback("state=" + kState + "&code=c1"), 400},
        {"GET", "/callbacks?state=" + kState + "&code=c1", 400},
        {"GET", callback("state=" + kState + "&code=4%2F0Ab+x"), 200}},
       std::string("4/0Ab x")},
      {"a normalised path still counts", {{"GET", "/x/../callback?code=c2&state=" + kState, 200}}, std::string("c2")},
      {"error wins over code",
       {{"GET", callback("state=" + kState + "&code=c3&error=access_denied"), 400}},
       std::unexpected(std::string("Google sign-in was cancelled. Please try again."))},
      {"an empty error still cancels",
       {{"GET", callback("error=&state=" + kState), 400}},
       std::unexpected(std::string("Google sign-in was cancelled. Please try again."))},
      {"empty code",
       {{"GET", callback("state=" + kState + "&code="), 400}},
       std::unexpected(std::string("Google did not return an authorization code."))},
      {"two codes",
       {{"GET", callback("state=" + kState + "&code=a&code=b"), 400}},
       std::unexpected(std::string("Google did not return an authorization code."))},
      {"no code",
       {{"GET", callback("state=" + kState), 400}},
       std::unexpected(std::string("Google did not return an authorization code."))},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ListenerCase& c = cases[i];
    SCOPED_TRACE(c.name);
    if (i > 0) start();
    for (const Sent& sent : c.requests) {
      SCOPED_TRACE(sent.method + " " + sent.target);
      auto answer = send(sent);
      ASSERT_TRUE(answer) << httplib::to_string(answer.error());
      EXPECT_EQ(answer->status, sent.expected_status);
    }
    ASSERT_EQ(task_.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(task_.get(), c.result);
  }
}

TEST_F(ListenerTest, PagesCarryTheirStatusClassAndHeadersAndLoadNothing) {
  auto refused = send({"GET", "/favicon.ico", 400});
  auto accepted = send({"GET", callback("state=" + kState + "&code=abc"), 200});
  ASSERT_TRUE(refused && accepted);
  EXPECT_EQ(task_.get(), CallbackResult("abc"));
  for (const auto* answer : {&*refused, &*accepted}) {
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(answer->get_header_value("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(answer->get_header_value("Content-Security-Policy"),
              "default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'");
    EXPECT_EQ(answer->body.find("{{"), std::string::npos);
    EXPECT_EQ(answer->body.find("http:"), std::string::npos);
    EXPECT_EQ(answer->body.find("https:"), std::string::npos);
  }
  EXPECT_NE(accepted->body.find(R"(<main class="success">)"), std::string::npos);
  EXPECT_NE(accepted->body.find("<h1>Signed in with Google</h1>"), std::string::npos);
  EXPECT_NE(refused->body.find(R"(<main class="error">)"), std::string::npos);
  EXPECT_NE(refused->body.find("Google sign-in didn\u2019t finish"), std::string::npos);

  // The icon is a real 128 x 128 PNG, given twice: tab icon and picture.
  const std::string marker = "data:image/png;base64,";
  const auto first = accepted->body.find(marker);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(accepted->body.find(marker, first + 1), std::string::npos);
  const auto start = first + marker.size();
  const std::string icon = accepted->body.substr(start, accepted->body.find('"', start) - start);
  std::vector<unsigned char> png(icon.size());
  std::size_t length = 0;
  ASSERT_EQ(sodium_base642bin(png.data(), png.size(), icon.data(), icon.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  ASSERT_GE(length, 24u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  EXPECT_EQ(png[19], 128);  // width, big-endian
  EXPECT_EQ(png[23], 128);  // height
}

TEST_F(ListenerTest, EndsWithTheTimeoutTextAndFreesThePort) {
  send({"GET", callback("state=" + kState + "&code=x"), 200});
  task_.get();
  timing_ = {300ms, 50ms};
  start();
  ASSERT_EQ(task_.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(task_.get(), CallbackResult(std::unexpected(std::string("Google sign-in timed out. Please try again."))));
  auto again = LoopbackListener::bind("127.0.0.1", port_);
  EXPECT_TRUE(again.has_value());
}

TEST_F(ListenerTest, APortInUseCannotBeBoundTwice) {
  auto second = LoopbackListener::bind("127.0.0.1", port_);
  EXPECT_FALSE(second.has_value());
  send({"GET", callback("state=" + kState + "&code=x"), 200});
  EXPECT_EQ(task_.get(), CallbackResult("x"));
}

// A raw connection to the listener, as a peer that sends what it likes, when it likes.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  bool connected() const { return connected_; }
  // False once the listener has closed the connection.
  bool send(std::string_view bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0; }
  // Waits for the listener to close its end, and answers whatever it sent first.
  std::string wait_closed() {
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
    return received;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// Connections that send their request head one byte at a time, for as long as they are let.
class Drippers {
 public:
  Drippers(int port, int count) {
    for (int i = 0; i < count; ++i) connections_.push_back(std::make_unique<RawConnection>(port));
    thread_ = std::thread([this] {
      const std::string head = "GET /callback?state=" + kState + "&code=drip HTTP/1.1\r\nHost: 127.0.0.1\r\n";
      for (std::size_t at = 0; !stop_; at = (at + 1) % head.size()) {
        for (auto& connection : connections_) connection->send(head.substr(at, 1));
        std::this_thread::sleep_for(20ms);
      }
    });
  }
  ~Drippers() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::unique_ptr<RawConnection>>& connections() { return connections_; }

 private:
  std::vector<std::unique_ptr<RawConnection>> connections_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class HeldConnectionsTest : public ::testing::Test {
 protected:
  std::future<CallbackResult> start(CallbackTiming timing, ListenerLimits limits, std::shared_ptr<CallbackStop> stop = {}) {
    port_ = testing::free_loopback_port();
    auto listener = LoopbackListener::bind("127.0.0.1", port_, limits);
    EXPECT_TRUE(listener.has_value()) << listener.error();
    return spawn_callback_listener(std::move(*listener), kState, timing, std::move(stop));
  }
  httplib::Result callback(const std::string& code) {
    httplib::Client client("127.0.0.1", port_);
    client.set_url_encode(false);
    return client.Get("/callback?state=" + kState + "&code=" + code);
  }
  int port_ = 0;
};

TEST_F(HeldConnectionsTest, DrippingConnectionsAreClosedAtTheirDeadlineAndTheCallbackIsAnswered) {
  {
    // Each dripping connection is closed while the flow goes on waiting, however long it would
    // go on sending.
    ListenerLimits limits;
    limits.request_deadline = 300ms;
    const auto stop = std::make_shared<CallbackStop>();
    auto task = start({60s, 50ms}, limits, stop);
    Drippers drippers(port_, 16);
    for (auto& connection : drippers.connections()) ASSERT_TRUE(connection->connected());
    for (auto& connection : drippers.connections()) connection->wait_closed();
    EXPECT_EQ(task.wait_for(0s), std::future_status::timeout);
    stop->request();
    task.get();
  }

  // The real callback is answered beside as many connections dripping (here with the default
  // deadline, so a busy machine's slow client is not cut off).
  auto task = start({60s, 50ms}, {});
  Drippers drippers(port_, 16);
  auto answer = callback("real");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(task.get(), CallbackResult("real"));
}

TEST_F(HeldConnectionsTest, TheFlowEndsAtItsLimitWhateverTheConnectionsDo) {
  ListenerLimits limits;
  limits.request_deadline = 60s;  // longer than the flow: only the flow's own limit can end it
  auto task = start({500ms, 50ms}, limits);
  Drippers drippers(port_, 16);
  RawConnection idle(port_);
  ASSERT_EQ(task.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(task.get(), CallbackResult(std::unexpected(std::string("Google sign-in timed out. Please try again."))));
  // Its connections went with it, and the port is free.
  for (auto& connection : drippers.connections()) connection->wait_closed();
  idle.wait_closed();
  EXPECT_TRUE(LoopbackListener::bind("127.0.0.1", port_).has_value());
}

TEST_F(HeldConnectionsTest, IdleConnectionsBeyondTheBoundDoNotKeepTheCallbackOut) {
  ListenerLimits limits;
  limits.most_connections = 32;
  auto task = start({60s, 50ms}, limits);
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 600; ++i) {
    idle.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(idle.back()->connected());
  }
  auto answer = callback("past-the-crowd");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(task.get(), CallbackResult("past-the-crowd"));
}

TEST_F(HeldConnectionsTest, AStopRequestEndsTheWaitBeforeOrWhileItRuns) {
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before ? "requested before the wait" : "requested during the wait");
    auto stop = std::make_shared<CallbackStop>();
    if (before) stop->request();
    auto task = start({60s, 60s}, {}, stop);
    // A connection is open, and the slice is long: neither holds it. Asked to stop before the
    // wait, the listener may already have closed its port by the time the connection is tried.
    RawConnection waiting(port_);
    if (!before) {
      ASSERT_TRUE(waiting.connected());
      stop->request();
    }
    EXPECT_EQ(task.get(), CallbackResult(std::unexpected(std::string("Google sign-in was cancelled. Please try again."))));
    if (waiting.connected()) waiting.wait_closed();
    EXPECT_TRUE(LoopbackListener::bind("127.0.0.1", port_).has_value());
  }
}

TEST_F(HeldConnectionsTest, WhatIsNotAnHttpRequestIsRefusedWithoutReachingTheFlow) {
  ListenerLimits limits;
  limits.largest_head = 1024;
  auto task = start({60s, 50ms}, limits);
  struct Case {
    std::string sent;
    std::string status_line;
  };
  for (const Case& c : {Case{"hello\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
                        Case{"GET /callback FTP/1.0\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
                        Case{"GET /" + std::string(2000, 'a') + " HTTP/1.1\r\n\r\n",
                             "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
                        // Past the bound before its end has come: refused without waiting for more.
                        Case{"GET /callback HTTP/1.1\r\nX-Filler: " + std::string(2000, 'a'),
                             "HTTP/1.1 431 Request Header Fields Too Large\r\n"}}) {
    SCOPED_TRACE(c.sent.substr(0, 30));
    RawConnection connection(port_);
    ASSERT_TRUE(connection.send(c.sent));
    const std::string received = connection.wait_closed();
    EXPECT_TRUE(received.starts_with(c.status_line)) << received;
    EXPECT_NE(received.find("\r\nContent-Length: 0\r\n"), std::string::npos) << received;
  }
  auto answer = callback("after");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(task.get(), CallbackResult("after"));
}

// Any local program can reach the port: a request whose target is no URL is answered like a
// stray request, and the browser's real callback still ends the flow.
TEST_F(HeldConnectionsTest, TargetsThatAreNoUrlGetTheFailurePageAndTheFlowGoesOn) {
  auto task = start({60s, 50ms}, {});
  for (const std::string& target : {std::string("*"), std::string(":99999/callback"),
                                   ":99999/callback?state=" + kState + "&code=x"}) {
    SCOPED_TRACE(target);
    RawConnection connection(port_);
    ASSERT_TRUE(connection.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    const std::string received = connection.wait_closed();
    EXPECT_TRUE(received.starts_with("HTTP/1.1 400 Bad Request\r\n")) << received;
    EXPECT_NE(received.find(R"(<main class="error">)"), std::string::npos);
  }
  auto answer = callback("real");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(task.get(), CallbackResult("real"));
}

// Out of descriptors with every connection it holds waiting for the flow, the listener has none
// to give up: the next connection waits in the backlog (without the listener polling for it in a
// loop, which the listener benchmark measures) and is served once a descriptor is free again. The
// listener runs in a child process, whose descriptor limit is its own.
TEST(ListenerOutOfDescriptors, AWaitingConnectionIsServedOnceADescriptorIsFree) {
  const int port = testing::free_loopback_port();
  int up[2];
  int down[2];
  ASSERT_EQ(::pipe(up), 0);
  ASSERT_EQ(::pipe(down), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(up[0]);
    ::close(down[1]);
    auto listener = LoopbackListener::bind("127.0.0.1", port);
    if (!listener) ::_exit(1);
    const auto tell = [&](char c) { return ::write(up[1], &c, 1) == 1; };
    const auto next_request = [&]() -> std::optional<LoopbackListener::Request> {
      auto next = (*listener)->next(60s);
      auto* request = std::get_if<LoopbackListener::Request>(&next);
      if (request == nullptr) return std::nullopt;
      return std::move(*request);
    };
    tell('b');
    std::vector<LoopbackListener::Request> held;
    while (held.size() < 2) {
      auto request = next_request();
      if (!request) ::_exit(2);
      held.push_back(std::move(*request));
    }
    if (!quill::test::use_up_descriptors()) ::_exit(3);
    tell('s');
    char go = 0;
    if (::read(down[0], &go, 1) != 1) ::_exit(4);
    // The third connection is in the backlog now; answering one held request frees a descriptor.
    LoopbackListener::answer(held[0], false);
    auto third = next_request();
    if (!third || third->target != "/third") ::_exit(5);
    LoopbackListener::answer(*third, false);
    tell('d');
    ::read(down[0], &go, 1);  // until the parent has read the answer
    ::_exit(0);
  }
  ::close(up[1]);
  ::close(down[0]);
  const auto receive = [&] {
    char c = 0;
    return ::read(up[0], &c, 1) == 1 ? c : '\0';
  };
  ASSERT_EQ(receive(), 'b');
  RawConnection first(port);
  RawConnection second(port);
  ASSERT_TRUE(first.send("GET /first HTTP/1.1\r\n\r\n") && second.send("GET /second HTTP/1.1\r\n\r\n"));
  ASSERT_EQ(receive(), 's');
  RawConnection third(port);
  ASSERT_TRUE(third.connected());
  ASSERT_TRUE(third.send("GET /third HTTP/1.1\r\n\r\n"));
  ASSERT_EQ(::write(down[1], "g", 1), 1);
  EXPECT_EQ(receive(), 'd');
  EXPECT_TRUE(third.wait_closed().starts_with("HTTP/1.1 400 Bad Request\r\n"));
  EXPECT_TRUE(first.wait_closed().starts_with("HTTP/1.1 400 Bad Request\r\n"));
  ::close(down[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(up[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

TEST(CallbackQuery, DecodesFormPairsAndKeepsEveryValueInOrder) {
  const FormPairs pairs = form_urldecode("a=1&b=2&a=%33&a&c=+x+");
  EXPECT_EQ(query_param(pairs, "a"), (std::vector<std::string>{"1", "3", ""}));
  EXPECT_EQ(query_param(pairs, "c"), (std::vector<std::string>{" x "}));
  EXPECT_TRUE(query_param(pairs, "A").empty());
  // A code that is not UTF-8 arrives with U+FFFD in place, so it can still travel as JSON.
  EXPECT_EQ(query_param(form_urldecode("code=a%FFb%zz"), "code"), (std::vector<std::string>{"a\uFFFDb%zz"}));
}

}  // namespace
}  // namespace quill
