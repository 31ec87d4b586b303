// The Google browser flow against real peers on 127.0.0.1: a TLS server stands in for the
// code-exchange service, Google's profile endpoint and Google's picture host, and the test plays
// the browser by following the authorization URL that the opener was given.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/url.h"
#include "security/google.h"
#include "security/pkce.h"
#include "support/https_server.h"
#include "support/loopback_port.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

// Runs the whole sign-in flow and checks the identity or error it returns against what the server
// recorded. A test sets the canned replies and options_, then calls run(): the flow gives its URL
// to the opener, a browser thread visits the callback, and the flow posts the code to this path. A
// reply with an access token leads on to the profile endpoint; otherwise the account in the reply
// is used. The replies and records are shared with the server's threads through mutex_. Requests
// add up over a test, so tests with several runs compare counts before and after.
constexpr const char* kExchangePath = "/api/institute/auth/google/exchange";
constexpr const char* kClientId = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";
// Picture URLs must have this host and the standard port. The certificate is made with this name
// and connect_to leads it to the local server, so those rules can be tested unchanged.
constexpr const char* kPictureHost = "lh3.googleusercontent.com";

// What the server answers on one path. Left alone it is a 200 with an empty body marked as JSON.
struct PeerReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

class GoogleFlowTest : public ::testing::Test {
 protected:
  // The routes are set before the server starts, and the options after it, because origin() and
  // port() depend on the running server.
  void SetUp() override {
    peer_.routes().Post(kExchangePath, [this](const httplib::Request& request, httplib::Response& response) {
      {
        // The inner block releases the mutex before answer() is called. answer() takes the same
        // mutex, which is not recursive, so holding it any longer would deadlock the request.
        std::lock_guard<std::mutex> held(mutex_);
        exchange_bodies_.push_back(request.body);
        // Two headers joined by a space, so that one comparison with "true application/json"
        // covers both.
        exchange_headers_.push_back(request.get_header_value("ngrok-skip-browser-warning") + " " +
                                    request.get_header_value("Content-Type"));
      }
      answer(exchange_, response);
    });
    peer_.routes().Get("/v1/userinfo", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard<std::mutex> held(mutex_);
        authorizations_.push_back(request.get_header_value("Authorization"));
      }
      answer(profile_, response);
    });
    peer_.routes().Get("/a/photo",
                       [this](const httplib::Request&, httplib::Response& response) { answer(picture_, response); });
    peer_.start();
    // The number is only looked up here; the flow itself has to bind the port, so nothing may be
    // left listening on it.
    callback_port_ = testing::free_loopback_port();
    options_.exchange_url = peer_.origin() + kExchangePath;
    options_.userinfo_url = peer_.origin() + "/v1/userinfo";
    options_.client_id = kClientId;
    options_.authorization_url = "https://accounts.google.com/o/oauth2/v2/auth";
    options_.picture_domain = "googleusercontent.com";
    options_.redirect_uri = "http://127.0.0.1:" + std::to_string(callback_port_) + "/callback";
    options_.callback = {10s, 50ms};
    // The server's certificate is not known to the system, so without this each request would fail
    // at the TLS handshake.
    options_.trusted_ca_pem = peer_.certificate_pem();
    // Connections to the picture host on port 443 go to the local server instead. The URL, and the
    // name the certificate is checked against, stay as they are.
    options_.connect_to = {std::string(kPictureHost) + ":443:127.0.0.1:" + std::to_string(peer_.port())};
  }

  void answer(const PeerReply& reply, httplib::Response& response) {
    std::lock_guard<std::mutex> held(mutex_);
    response.status = reply.status;
    // The redirect points back at the exchange path, so a client that followed it there would show
    // up as a second request in that path's count.
    if (reply.status == 302) response.set_header("Location", peer_.origin() + kExchangePath);
    response.set_content(reply.body, reply.content_type);
  }

  // The browser: reads the authorization URL and visits the callback as Google would redirect it,
  // with the state given back and `callback_query` (default: a code) beside it.
  std::expected<GoogleIdentity, std::string> run(std::optional<std::string> callback_query = "code=4%2F0AfJ-code") {
    // Declared outside the opener because the thread outlives that call; it is joined once the
    // flow has ended.
    std::thread browser;
    const UrlOpener opener = [&](const std::string& url) -> std::expected<void, std::string> {
      opened_.push_back(url);
      // Reports that the browser opened but sends nobody to the callback, which is how the timeout
      // is tested.
      if (!callback_query) return {};
      const auto parts = parse_url(url);
      // The state is read from the URL as a browser would return it. If it is missing, at(0)
      // throws and the test fails here.
      const auto state = query_param(form_urldecode(parts->query.value_or("")), "state").at(0);
      // The visit needs its own thread so that the opener can return and the flow can go on to
      // wait for it. state and query are captured by value because the opener's variables are gone
      // by then.
      browser = std::thread([this, state, query = *callback_query] {
        httplib::Client client("127.0.0.1", callback_port_);
        // The query is already percent-encoded. Encoding it again would turn 4%2F0 into 4%252F0
        // and change the code.
        client.set_url_encode(false);
        auto page = client.Get("/callback?" + query + "&state=" + state);
        // -1 means that no page came back at all, as opposed to a page with an error status.
        browser_status_ = page ? page->status : -1;
      });
      return {};
    };
    auto identity = run_google_sign_in(options_, opener, device_);
    // Joining comes before browser_status_ is read, so the tests see the finished visit. A flow
    // that fails before the opener is called leaves no thread to join.
    if (browser.joinable()) browser.join();
    return identity;
  }

  // The latest body sent to the exchange, or a null value when there was none, which the caller's
  // is_object check then catches.
  Json exchange_request() {
    std::lock_guard<std::mutex> held(mutex_);
    return exchange_bodies_.empty() ? Json() : Json::parse(exchange_bodies_.back());
  }

  std::string authorization_header() {
    std::lock_guard<std::mutex> held(mutex_);
    return authorizations_.empty() ? std::string() : authorizations_.back();
  }

  // Counts from the start of the test, whatever the server answered.
  std::size_t count_of(const std::string& path) const {
    const auto paths = peer_.requested_paths();
    return static_cast<std::size_t>(std::count(paths.begin(), paths.end(), path));
  }

  // Replaces status and body together and leaves the content type at JSON. Call it between runs,
  // when no request is being answered.
  void set_exchange(int status, std::string body) { exchange_ = {status, std::move(body)}; }

  testing::HttpsServer peer_{{kPictureHost}};
  std::mutex mutex_;
  // By default the exchange confirms a verified account without an access token, so a plain run()
  // succeeds without the profile endpoint.
  PeerReply exchange_{200,
                      R"({"success":true,"user":{"sub":"g-1","email":"Owner@Example.com","email_verified":true}})"};
  PeerReply profile_;
  PeerReply picture_{200, std::string(64, 'p'), "image/png"};
  GoogleOptions options_;
  int callback_port_ = 0;
  Json device_{{"appVersion", "1.0.0"}, {"installationId", "inst-1"}, {"mode", "desktop"}, {"platform", "linux"}};
  // The URLs given to the opener, one for each time the browser was opened; empty proves that the
  // flow stopped earlier.
  std::vector<std::string> opened_;
  std::vector<std::string> exchange_bodies_;
  std::vector<std::string> exchange_headers_;
  std::vector<std::string> authorizations_;
  int browser_status_ = 0;
};

// 32 random bytes in base64 without padding take 43 characters (256 bits at 6 bits each, rounded
// up). The URL-safe alphabet has - and _ in place of + and /.
bool is_token(const std::string& text) {
  if (text.size() != 43) return false;
  for (const char c : text) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
  }
  return true;
}

// Works out the challenge with the libraries directly and not with code_challenge, so a mistake
// there cannot hide by being made twice.
std::string s256(const std::string& verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  // The encoded digest takes 43 characters and a terminating zero, so 64 leaves room.
  char out[64];
  sodium_bin2base64(out, sizeof out, digest, sizeof digest, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return out;
}

TEST(GooglePkce, ChallengeMatchesTheWorkedExampleOfRfc7636) {
  EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  std::set<std::string> tokens;
  for (int i = 0; i < 50; ++i) {
    auto token = random_token();
    ASSERT_TRUE(token.has_value());
    EXPECT_TRUE(is_token(*token)) << *token;
    tokens.insert(*token);
  }
  // The set drops duplicates, so 50 entries mean that no value came up twice.
  EXPECT_EQ(tokens.size(), 50u);
}

TEST_F(GoogleFlowTest, OpensTheNineParameterUrlAndExchangesTheCodeWithItsVerifier) {
  auto identity = run();
  ASSERT_TRUE(identity.has_value()) << identity.error();
  EXPECT_EQ(browser_status_, 200);
  ASSERT_EQ(opened_.size(), 1u);
  const std::string& url = opened_[0];
  const std::string prefix = "https://accounts.google.com/o/oauth2/v2/auth?";
  ASSERT_EQ(url.substr(0, prefix.size()), prefix);
  const std::string raw_query = url.substr(prefix.size());
  // Looked for in the raw query, because decoding would hide how the values were encoded: a space
  // written as + or as %20 decodes to the same text.
  EXPECT_NE(raw_query.find("&redirect_uri=http%3A%2F%2F127.0.0.1%3A" + std::to_string(callback_port_) + "%2Fcallback&"),
            std::string::npos);
  EXPECT_NE(raw_query.find("&scope=openid+email+profile&"), std::string::npos);

  const FormPairs pairs = form_urldecode(raw_query);
  std::vector<std::string> names;
  for (const auto& pair : pairs) names.push_back(pair.first);
  // Compares the order as well as the names; the numbered pairs below rely on it.
  EXPECT_EQ(names, (std::vector<std::string>{"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                             "code_challenge_method", "state", "prompt", "access_type"}));
  EXPECT_EQ(pairs[0].second, kClientId);
  EXPECT_EQ(pairs[1].second, options_.redirect_uri);
  EXPECT_EQ(pairs[2].second, "code");
  EXPECT_EQ(pairs[3].second, "openid email profile");
  EXPECT_EQ(pairs[5].second, "S256");
  EXPECT_EQ(pairs[7].second, "select_account");
  EXPECT_EQ(pairs[8].second, "offline");
  const std::string challenge = pairs[4].second;
  const std::string state = pairs[6].second;
  EXPECT_TRUE(is_token(challenge) && is_token(state));

  const Json sent = exchange_request();
  ASSERT_TRUE(sent.is_object());
  // Exactly code, device, redirectUri and codeVerifier. An extra member sent to the service would
  // fail here.
  EXPECT_EQ(sent.size(), 4u);
  // The browser sent 4%2F0AfJ-code, so the callback's value was decoded once before it was passed
  // on.
  EXPECT_EQ(sent["code"], "4/0AfJ-code");
  EXPECT_EQ(sent["device"], device_);
  EXPECT_EQ(sent["redirectUri"], options_.redirect_uri);
  const std::string verifier = sent["codeVerifier"];
  EXPECT_TRUE(is_token(verifier));
  // The challenge went out through the browser and the verifier only to the exchange; the two must
  // belong together, or the code could not be redeemed.
  EXPECT_EQ(s256(verifier), challenge);
  // The state is visible in the browser's URL, so reusing it as the verifier would give the
  // verifier away.
  EXPECT_NE(verifier, state);
  {
    std::lock_guard<std::mutex> held(mutex_);
    EXPECT_EQ(exchange_headers_.back(), "true application/json");
  }

  // A second flow makes fresh values.
  ASSERT_TRUE(run().has_value());
  // Index 1 is the second run's URL, as opened_ keeps growing. A challenge or state used twice
  // would tie two sign-ins together.
  const FormPairs again = form_urldecode(opened_.at(1).substr(prefix.size()));
  EXPECT_NE(again[4].second, challenge);
  EXPECT_NE(again[6].second, state);
}

// For status 400 the text of the reply's error member picks the message, ignoring case. "PKCE
// FAILED: invalid_grant" fits two groups and gets the PKCE one, so that group is tried first. An
// error that is not text, or a body that is not JSON, gets the client message even if it contains
// "pkce". For 401 the body makes no difference.
TEST_F(GoogleFlowTest, EveryExchangeStatusHasItsMessage) {
  const std::string grant = "Google could not verify this authorization code. Start Google sign-in again.";
  const std::string pkce =
      "The portal did not forward the PKCE verifier. Restart the updated portal and try Google sign-in again.";
  const std::string client =
      "Google authorization failed. Ask the portal administrator to check the Desktop OAuth client settings.";
  const std::string server =
      "Google sign-in server is not configured or cannot save the account. Contact the portal administrator.";
  auto generic = [](int status) {
    return "Google sign-in server returned HTTP " + std::to_string(status) + ". Please retry or contact support.";
  };
  const struct {
    int status;
    std::string body;
    std::string message;
  } cases[] = {
      {400, R"({"error":"Missing code_verifier"})", pkce},
      {400, R"({"error":"CodeVerifier mismatch"})", pkce},
      {400, R"({"error":"PKCE FAILED: invalid_grant"})", pkce},
      {400, R"({"error":"invalid_grant"})", grant},
      {400, R"({"error":"Code EXPIRED"})", grant},
      {400, R"({"error":"ALREADY REDEEMED"})", grant},
      {400, R"({"error":"redirect_uri_mismatch"})", client},
      {400, R"({"error":7})", client},
      {400, "pkce but not json", client},
      {401, R"({"error":"pkce"})", grant},
      {403, "", "This Google email domain requires an additional ownership check. Use email sign-in."},
      {404, "",
       "Google sign-in endpoint was not found (404). Deploy /api/institute/auth/google/exchange on the portal."},
      {409, "", "This installation is linked to another portal account. Contact the institute owner to transfer it."},
      {500, "", server},
      {503, "", server},
      {302, "", generic(302)},
      {402, "", generic(402)},
      {405, "", generic(405)},
      {502, "", generic(502)},
      {504, "", generic(504)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    set_exchange(c.status, c.body);
    const std::size_t before = count_of(kExchangePath);
    auto identity = run();
    ASSERT_FALSE(identity.has_value());
    EXPECT_EQ(identity.error(), c.message);
    EXPECT_EQ(count_of(kExchangePath), before + 1);  // a redirect is not followed
  }
  // A failed exchange ends the flow, so the profile endpoint is not asked in any of these runs.
  EXPECT_EQ(count_of("/v1/userinfo"), 0u);
}

// One reply from the exchange, the profile reply if the flow should go on to ask for it, and the
// expected outcome.
struct ReplyCase {
  std::string name;
  std::string exchange;
  std::optional<PeerReply> profile;  // none: the profile must not be asked for
  std::expected<GoogleIdentity, std::string> result;
};

// The picture is left out because no case in the table supplies a usable one. email_verified is
// fixed to true because an unverified email ends in an error, not in an identity.
GoogleIdentity identity_of(std::string subject, std::string email, std::string name,
                           std::optional<std::string> legacy = std::nullopt) {
  return GoogleIdentity{std::move(subject), std::move(email), std::move(name), std::nullopt, std::move(legacy), true};
}

std::unexpected<std::string> failure(const char* text) { return std::unexpected(std::string(text)); }

// An access token selects the profile path, even beside a confirmed account; only success set to
// false comes before it. On the account path the first subject present among googleSub, sub and id
// is taken, even an empty one, which then fails. A false emailVerified outweighs a true
// email_verified, and a missing name becomes "Institute owner".
TEST_F(GoogleFlowTest, SuccessfulRepliesFollowTheAccessTokenOrTheAccountPath) {
  const std::string profile = R"({"sub":"1077","email":"owner@example.com","name":"Asha","email_verified":true})";
  const std::string uuid = "6f1c2a9e-0b7d-4c55-9a3e-2d8f1b6c7e90";
  const std::vector<ReplyCase> cases = {
      {"not json", "<html>", std::nullopt, failure("The sign-in server returned an invalid token response.")},
      {"success false wins over a token", R"({"success":false,"access_token":"t"})", std::nullopt,
       failure("Google sign-in was rejected by the portal.")},
      {"empty object", "{}", std::nullopt, failure("Portal did not confirm Google authentication.")},
      {"not an object", "[1]", std::nullopt, failure("Portal did not confirm Google authentication.")},
      // account path
      {"account: sub and email", R"({"success":true,"user":{"sub":"s1","email":"A@x.io","email_verified":true}})",
       std::nullopt, identity_of("s1", "A@x.io", "Institute owner")},
      {"account: id only", R"({"success":true,"user":{"id":"i1","email":"a@x.io","emailVerified":true,"name":"N"}})",
       std::nullopt, identity_of("i1", "a@x.io", "N")},
      {"account: googleSub first",
       R"({"success":true,"user":{"googleSub":"g","sub":"s","id":"i","email":"a@x.io","email_verified":true}})",
       std::nullopt, identity_of("g", "a@x.io", "Institute owner")},
      {"account: empty googleSub is taken",
       R"({"success":true,"user":{"googleSub":"","sub":"s","email":"a@x.io","email_verified":true}})", std::nullopt,
       failure("A verified Google email address is required.")},
      {"account: email flagged unverified",
       R"({"success":true,"user":{"sub":"s","email":"a@x.io","emailVerified":false,"email_verified":true}})",
       std::nullopt, failure("Google email is not verified.")},
      {"account: no verification flag", R"({"success":true,"user":{"sub":"s","email":"a@x.io"}})", std::nullopt,
       failure("Google email is not verified.")},
      {"account: flag as text", R"({"success":true,"user":{"sub":"s","email":"a@x.io","emailVerified":"true"}})",
       std::nullopt, failure("Google email is not verified.")},
      {"account: no subject", R"({"success":true,"user":{"sub":5,"email":"a@x.io","email_verified":true}})",
       std::nullopt, failure("Portal omitted the account ID.")},
      {"account: no email", R"({"success":true,"user":{"sub":"s","email_verified":true}})", std::nullopt,
       failure("Portal omitted the email.")},
      {"account: empty email", R"({"success":true,"user":{"sub":"s","email":"","email_verified":true}})", std::nullopt,
       failure("A verified Google email address is required.")},
      {"account: success missing", R"({"user":{"sub":"s","email":"a@x.io","email_verified":true}})", std::nullopt,
       failure("Portal did not confirm Google authentication.")},
      // access-token path
      {"token: profile", R"({"access_token":"tok"})", PeerReply{200, profile},
       identity_of("1077", "owner@example.com", "Asha")},
      {"token: camel-case token", R"({"accessToken":"tok","success":true})", PeerReply{200, profile},
       identity_of("1077", "owner@example.com", "Asha")},
      {"token: legacy subject",
       R"({"access_token":"tok","success":true,"user":{"id":")" + uuid + R"(","email":"  OWNER@example.COM "}})",
       PeerReply{200, profile}, identity_of("1077", "owner@example.com", "Asha", uuid)},
      {"token: braced and URN ids",
       R"({"access_token":"tok","success":true,"user":{"id":"urn:uuid:)" + uuid + R"(","email":"owner@example.com"}})",
       PeerReply{200, profile}, identity_of("1077", "owner@example.com", "Asha", "urn:uuid:" + uuid)},
      {"token: simple id",
       R"({"access_token":"tok","success":true,"user":{"id":"6f1c2a9e0b7d4c559a3e2d8f1b6c7e90","email":"owner@example.com"}})",
       PeerReply{200, profile}, identity_of("1077", "owner@example.com", "Asha", "6f1c2a9e0b7d4c559a3e2d8f1b6c7e90")},
      {"token: id not a uuid",
       R"({"access_token":"tok","success":true,"user":{"id":"u-77","email":"owner@example.com"}})",
       PeerReply{200, profile}, identity_of("1077", "owner@example.com", "Asha")},
      {"token: other email",
       R"({"access_token":"tok","success":true,"user":{"id":")" + uuid + R"(","email":"owner@example.co"}})",
       PeerReply{200, profile}, identity_of("1077", "owner@example.com", "Asha")},
      {"token: success absent", R"({"access_token":"tok","user":{"id":")" + uuid + R"(","email":"owner@example.com"}})",
       PeerReply{200, profile}, identity_of("1077", "owner@example.com", "Asha")},
      {"token: profile without name", R"({"access_token":"tok"})",
       PeerReply{200, R"({"sub":"1","email":"a@x.io","email_verified":true})"},
       failure("Google returned an incomplete profile.")},
      {"token: flag as text", R"({"access_token":"tok"})",
       PeerReply{200, R"({"sub":"1","email":"a@x.io","name":"n","email_verified":"true"})"},
       failure("Google returned an incomplete profile.")},
      {"token: member given twice", R"({"access_token":"tok"})",
       PeerReply{200, R"({"sub":"1","email":"a@x.io","name":"n","email_verified":true,"sub":"2"})"},
       failure("Google returned an incomplete profile.")},
      {"token: picture of another type", R"({"access_token":"tok"})",
       PeerReply{200, R"({"sub":"1","email":"a@x.io","name":"n","email_verified":true,"picture":3})"},
       failure("Google returned an incomplete profile.")},
      {"token: unverified email", R"({"access_token":"tok"})",
       PeerReply{200, R"({"sub":"1","email":"a@x.io","name":"n","email_verified":false})"},
       failure("A verified Google email address is required.")},
      {"token: refused", R"({"access_token":"tok"})", PeerReply{401, "{}"},
       failure("Google account verification failed.")},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    set_exchange(200, c.exchange);
    if (c.profile) profile_ = *c.profile;
    // Taken before the run, since the count also includes the requests of earlier cases.
    const std::size_t profile_requests = count_of("/v1/userinfo");
    auto identity = run();
    // Checks both directions: a token must lead to exactly one profile request, and the account
    // path to none.
    EXPECT_EQ(count_of("/v1/userinfo"), profile_requests + (c.profile ? 1 : 0));
    // Stops the test on a mismatch, because the lines below read the value or the error that this
    // case expects.
    ASSERT_EQ(identity.has_value(), c.result.has_value()) << (identity ? identity->subject : identity.error());
    if (!identity) {
      EXPECT_EQ(identity.error(), c.result.error());
      continue;
    }
    EXPECT_EQ(identity->subject, c.result->subject);
    EXPECT_EQ(identity->email, c.result->email);
    EXPECT_EQ(identity->name, c.result->name);
    EXPECT_EQ(identity->picture, std::nullopt);
    EXPECT_EQ(identity->legacy_subject, c.result->legacy_subject);
    EXPECT_TRUE(identity->email_verified);
    if (c.profile) {
      // The token from the exchange reply has to arrive unchanged, whether it came as access_token
      // or accessToken.
      EXPECT_EQ(authorization_header(), "Bearer tok");
    }
  }
}

TEST_F(GoogleFlowTest, ThePictureBecomesADataUrlOnEitherPath) {
  set_exchange(
      200,
      R"({"success":true,"user":{"sub":"s","email":"a@x.io","email_verified":true,"picture":"https://lh3.googleusercontent.com/a/photo"}})");
  // The body is ten bytes, the first of them not valid text, so this also shows that the picture
  // is handled as raw bytes. The parameter after the semicolon must not end up in the data URL.
  picture_ = {200, "\x89PNG-bytes", "image/png; charset=binary"};
  auto identity = run();
  ASSERT_TRUE(identity.has_value()) << identity.error();
  EXPECT_EQ(identity->picture, "data:image/png;base64,iVBORy1ieXRlcw==");

  set_exchange(200, R"({"access_token":"tok"})");
  profile_ = {
      200,
      R"({"sub":"1","email":"a@x.io","name":"n","email_verified":true,"picture":"https://lh3.googleusercontent.com/a/photo"})"};
  // The type is acceptable and only the status is wrong, so the picture is dropped because of the
  // 404.
  picture_ = {404, "gone", "image/png"};
  identity = run();
  ASSERT_TRUE(identity.has_value()) << identity.error();
  EXPECT_EQ(identity->picture, std::nullopt);  // a picture that cannot be fetched never fails the sign-in
}

// A URL that breaks a rule is dropped without a request; a reply that breaks one is dropped after
// it. The largest body is 262,144 bytes (256 KiB). The host must end in a dot and the picture
// domain, so neither the bare domain nor evilgoogleusercontent.com passes. The type is compared
// with its case, which is why IMAGE/PNG is refused.
TEST_F(GoogleFlowTest, PictureRulesBoundTheUrlTheTypeAndTheSize) {
  // 41 bytes long. The "too long" case adds "?" and 2,007 more, which makes 2,049, one over the
  // limit.
  const std::string url = "https://lh3.googleusercontent.com/a/photo";
  const struct {
    std::string name;
    std::string url;
    PeerReply reply;
    std::optional<std::string> type;  // none: dropped
    // Tells a URL refused beforehand from a picture refused afterwards, since both come back as no
    // value.
    bool requested;
  } cases[] = {
      {"exactly the largest size", url, {200, std::string(262144, 'x'), "image/jpeg"}, "image/jpeg", true},
      {"one byte more", url, {200, std::string(262145, 'x'), "image/jpeg"}, std::nullopt, true},
      {"webp with a parameter", url, {200, "w", "image/webp ; q=1"}, "image/webp", true},
      {"type in capitals", url, {200, "p", "IMAGE/PNG"}, std::nullopt, true},
      {"another image type", url, {200, "g", "image/gif"}, std::nullopt, true},
      {"empty body", url, {200, "", "image/png"}, std::nullopt, true},
      {"not found", url, {404, "p", "image/png"}, std::nullopt, true},
      {"redirect not followed", url, {302, "", "image/png"}, std::nullopt, true},
      {"plain http", "http://lh3.googleusercontent.com/a/photo", {}, std::nullopt, false},
      {"another port", "https://lh3.googleusercontent.com:8443/a/photo", {}, std::nullopt, false},
      {"with a user", "https://me@lh3.googleusercontent.com/a/photo", {}, std::nullopt, false},
      {"the bare domain", "https://googleusercontent.com/a/photo", {}, std::nullopt, false},
      {"a look-alike host", "https://lh3.googleusercontent.com.example/a/photo", {}, std::nullopt, false},
      {"a longer name", "https://evilgoogleusercontent.com/a/photo", {}, std::nullopt, false},
      {"too long", url + "?" + std::string(2048 - url.size(), 'q'), {}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picture_ = c.reply;
    const std::size_t before = count_of("/a/photo");
    // Called directly, without a sign-in around it, so the photo path is the one place a request
    // can go.
    const auto picture = fetch_profile_picture(options_, c.url);
    EXPECT_EQ(count_of("/a/photo"), before + (c.requested ? 1 : 0));
    if (!c.type) {
      EXPECT_EQ(picture, std::nullopt);
      continue;
    }
    ASSERT_TRUE(picture.has_value());
    const std::string prefix = "data:" + *c.type + ";base64,";
    ASSERT_EQ(picture->substr(0, prefix.size()), prefix);
    // The original body's size with a few bytes to spare; length then receives the true size, and
    // the rest is cut off before comparing.
    std::string decoded(c.reply.body.size() + 4, '\0');
    std::size_t length = 0;
    const std::string encoded = picture->substr(prefix.size());
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), encoded.data(),
                                encoded.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    EXPECT_EQ(decoded.substr(0, length), c.reply.body);
  }
  // 2,048 bytes of URL are still allowed.
  picture_ = {200, "p", "image/png"};
  // One character fewer than in the "too long" case: 41 + 1 + 2,006 is exactly 2,048.
  EXPECT_TRUE(fetch_profile_picture(options_, url + "?" + std::string(2047 - url.size(), 'q')).has_value());
}

// The checks run in order: both settings present, then the exchange URL, then the callback. The
// two cases with an empty redirect_uri are answered about the exchange URL, which shows that it is
// checked first. Port 80 written out is treated like no port, and localhost is not accepted in
// place of 127.0.0.1.
TEST_F(GoogleFlowTest, ConfigurationIsCheckedBeforeTheBrowserOpens) {
  const struct {
    std::string exchange_url;
    std::string client_id;
    std::string redirect_uri;
    std::string message;
  } cases[] = {
      {"", kClientId, "http://127.0.0.1:45455/callback",
       "Configure the HTTPS Google token exchange endpoint and rebuild."},
      {"https://sign-in.example/x", "", "http://127.0.0.1:45455/callback",
       "Configure the HTTPS Google token exchange endpoint and rebuild."},
      {"http://sign-in.example/x", kClientId, "", "Google token exchange must use HTTPS."},
      {"https://me:pw@sign-in.example/x", kClientId, "", "Google token exchange must use HTTPS."},
      {"https://sign-in.example/x", kClientId, "127.0.0.1:45455/callback", "Invalid Google loopback configuration."},
      {"https://sign-in.example/x", kClientId, "https://127.0.0.1:45455/callback",
       "Google callback must use an HTTP loopback /callback URL."},
      {"https://sign-in.example/x", kClientId, "http://localhost:45455/callback",
       "Google callback must use an HTTP loopback /callback URL."},
      {"https://sign-in.example/x", kClientId, "http://127.0.0.1:45455/callback?x=1",
       "Google callback must use an HTTP loopback /callback URL."},
      {"https://sign-in.example/x", kClientId, "http://127.0.0.1:45455/back",
       "Google callback must use an HTTP loopback /callback URL."},
      {"https://sign-in.example/x", kClientId, "http://127.0.0.1/callback", "Google callback needs an explicit port."},
      {"https://sign-in.example/x", kClientId, "http://127.0.0.1:80/callback",
       "Google callback needs an explicit port."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exchange_url + " " + c.redirect_uri);
    options_.exchange_url = c.exchange_url;
    options_.client_id = c.client_id;
    options_.redirect_uri = c.redirect_uri;
    auto identity = run();
    ASSERT_FALSE(identity.has_value());
    EXPECT_EQ(identity.error(), c.message);
  }
  // opened_ covers all the runs above, so one check at the end is enough.
  EXPECT_TRUE(opened_.empty());
}

TEST_F(GoogleFlowTest, ATakenPortFailsBeforeAnyBrowserOpens) {
  // Holds the port until the end of the test; the listener must stay in scope while the flow tries
  // to bind it.
  auto other = LoopbackListener::bind("127.0.0.1", callback_port_);
  ASSERT_TRUE(other.has_value());
  auto identity = run();
  ASSERT_FALSE(identity.has_value());
  EXPECT_EQ(identity.error(), "Google sign-in needs local port " + std::to_string(callback_port_) +
                                  ". Close the other app using that port and retry.");
  // The port is bound before the browser opens. Otherwise the user could complete the sign-in with
  // nobody there to receive the callback.
  EXPECT_TRUE(opened_.empty());
}

TEST_F(GoogleFlowTest, BrowserAndCallbackFailuresEndTheFlowBeforeTheExchange) {
  // run() has an opener that reports success, so this case calls the flow directly with one that
  // fails. The opener's own text does not reach the user.
  const UrlOpener refuses = [](const std::string&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("no handler for https"));
  };
  auto identity = run_google_sign_in(options_, refuses, device_);
  ASSERT_FALSE(identity.has_value());
  EXPECT_EQ(identity.error(), "Could not open your browser.");
  // The listener made here is a temporary and is closed at the end of this statement, which leaves
  // the port free for the next run.
  EXPECT_TRUE(LoopbackListener::bind("127.0.0.1", callback_port_).has_value());  // the port was given back

  // A code comes along with the error, and the error must win: the flow ends as cancelled and the
  // code is not exchanged.
  identity = run("error=access_denied&code=c");
  ASSERT_FALSE(identity.has_value());
  EXPECT_EQ(identity.error(), "Google sign-in was cancelled. Please try again.");
  EXPECT_EQ(browser_status_, 400);

  // Shorter than the times in SetUp, because the next run has to wait until they are used up.
  options_.callback = {200ms, 20ms};
  identity = run(std::nullopt);  // the browser never comes back
  ASSERT_FALSE(identity.has_value());
  EXPECT_EQ(identity.error(), "Google sign-in timed out. Please try again.");
  // Covers all three failures above: without a usable callback nothing is sent to the exchange.
  EXPECT_EQ(count_of(kExchangePath), 0u);
}

TEST_F(GoogleFlowTest, UnreachableOrUntrustedServersAreTransportFailures) {
  const std::string trusted = options_.trusted_ca_pem;
  // With no certificate given, the system's own store decides, and the handshake with the local
  // server fails.
  options_.trusted_ca_pem.clear();  // the test certificate is not in the system's store
  auto identity = run();
  ASSERT_FALSE(identity.has_value());
  EXPECT_EQ(identity.error(), "Cannot reach the sign-in server. Check your connection.");

  options_.trusted_ca_pem = trusted;
  // Trust is restored first, so the failure now comes from a port on which nothing listens. The
  // user gets the same text for both causes.
  options_.exchange_url = "https://127.0.0.1:" + std::to_string(testing::free_loopback_port()) + kExchangePath;
  identity = run();
  ASSERT_FALSE(identity.has_value());
  EXPECT_EQ(identity.error(), "Cannot reach the sign-in server. Check your connection.");

  options_.exchange_url = peer_.origin() + kExchangePath;
  // The exchange works again and returns a token, which moves the failure on to the profile
  // request. That step has a text of its own.
  options_.userinfo_url = "https://127.0.0.1:" + std::to_string(testing::free_loopback_port()) + "/v1/userinfo";
  set_exchange(200, R"({"access_token":"tok"})");
  identity = run();
  ASSERT_FALSE(identity.has_value());
  EXPECT_EQ(identity.error(), "Could not verify your Google account.");
}

}  // namespace
}  // namespace quill
