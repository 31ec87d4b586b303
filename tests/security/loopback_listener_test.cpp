#include "security/loopback_listener.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_port.h"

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
