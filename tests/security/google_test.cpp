// What a verified Google account may do on an installation: the six Google operations through the
// real bridge and router over a database in a temp folder, with the code-exchange service and
// Google's picture host stood in for by a TLS server on 127.0.0.1 and the browser played by the
// test's desktop host.
#include "security/google.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.h"
#include "core/url.h"
#include "db/sql.h"
#include "support/https_server.h"
#include "support/loopback_port.h"
#include "support/router_fixture.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

// The route on the test server and the URL given to the bridge are both built from this constant,
// so the two can't drift apart.
constexpr const char* kExchangePath = "/api/institute/auth/google/exchange";
constexpr const char* kPictureHost = "lh3.googleusercontent.com";

// The system browser: follows every authorization URL to the loopback callback with a code, at
// once or, while held, when released.
class BrowserHost final : public DesktopHost {
 public:
  // Release comes first because a visit still held would never return and join would hang. The
  // joins are needed because each visit thread uses this object's mutex and condition variable.
  ~BrowserHost() override {
    release();
    for (auto& visit : visits_) visit.join();
  }
  std::string package_version() const override { return "1.0.0"; }

  // Takes the state and the callback port out of the authorization URL itself, so a flow that
  // sends either one wrongly never gets its callback. The visit runs on its own thread and the
  // call returns at once, leaving the caller free to wait for the callback. A URL without state or
  // redirect_uri makes at(0) throw.
  std::expected<void, std::string> open_url(const std::string& url) override {
    const FormPairs query = form_urldecode(parse_url(url)->query.value_or(""));
    const std::string state = query_param(query, "state").at(0);
    const int port = parse_url(query_param(query, "redirect_uri").at(0))->port.value();
    std::lock_guard<std::mutex> held(mutex_);
    // Recorded under the same lock as the visit, so a test that sees opened() rise knows that the
    // flow has reached the browser.
    opened_.push_back(url);
    visits_.emplace_back([this, state, port] {
      {
        std::unique_lock<std::mutex> waiting(mutex_);
        // The predicate covers both a release that came before this wait and a spurious wake-up.
        // With no hold in place the wait ends at once.
        released_.wait(waiting, [this] { return !hold_; });
      }
      // Sent after the lock is dropped, so hold(), release() and opened() stay usable during the
      // request. The code is percent-encoded: 4%2F0Ab arrives as 4/0Ab. The state goes back as
      // decoded, without new escaping, so it must hold only URL-safe characters. The result is
      // ignored, so a visit that finds nobody listening simply ends.
      httplib::Client(std::string("127.0.0.1"), port).Get("/callback?code=4%2F0Ab&state=" + state);
    });
    return {};
  }
  void focus_main_window() override { ++focus_requests; }

  // Has to be called before the flow starts, as a visit that is already past its wait is not
  // stopped.
  void hold() {
    std::lock_guard<std::mutex> held(mutex_);
    hold_ = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> held(mutex_);
      hold_ = false;
    }
    // More than one visit may be waiting, so all of them are woken.
    released_.notify_all();
  }
  std::size_t opened() {
    std::lock_guard<std::mutex> held(mutex_);
    return opened_.size();
  }

  std::atomic<int> focus_requests{0};

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool hold_ = false;
  std::vector<std::string> opened_;
  std::vector<std::thread> visits_;
};

// The route handlers run on the server's threads while the test body changes the replies and reads
// the recorded requests, so those fields are touched only under mutex_ once the server is running.
// Each test starts with a verified Google account in place and may swap it before a flow.
class GoogleOutcomeTest : public testing::RouterFixture {
 protected:
  GoogleOutcomeTest() {
    peer_.routes().Post(kExchangePath, [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard<std::mutex> held(mutex_);
      exchange_requests_.push_back(Json::parse(request.body));
      response.status = exchange_status_;
      response.set_content(exchange_reply_.dump(), "application/json");
    });
    // Only the re-keying test fills this reply; in the others it is a null JSON value.
    peer_.routes().Get("/v1/userinfo", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard<std::mutex> held(mutex_);
      response.set_content(profile_reply_.dump(), "application/json");
    });
    // These four bytes, 89 50 4E 47, come back in the tests as the data URL payload iVBORw==,
    // which shows that the picture was downloaded and embedded and not kept as a link.
    peer_.routes().Get("/a/photo", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("\x89PNG", "image/png");
    });
    peer_.start();
    GoogleOptions options;
    options.exchange_url = peer_.origin() + kExchangePath;
    options.userinfo_url = peer_.origin() + "/v1/userinfo";
    options.client_id = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";
    // The port is picked anew for each fixture and reaches the browser only through the
    // redirect_uri in the authorization URL. It stays the same for all flows within one test.
    options.redirect_uri = "http://127.0.0.1:" + std::to_string(testing::free_loopback_port()) + "/callback";
    options.callback = {10s, 20ms};
    options.trusted_ca_pem = peer_.certificate_pem();
    options.connect_to = {std::string(kPictureHost) + ":443:127.0.0.1:" + std::to_string(peer_.port())};
    BridgeOptions bridge_options;
    bridge_options.google = std::move(options);
    bridge_ = std::make_unique<Bridge>(state_, browser_, std::move(bridge_options));
    // The mixed-case address is deliberate test data: the tests can tell the address as Google
    // spells it from the lower-case form that is stored.
    google_account("google-sub-1", "Asha.Perera@Gmail.com", "Asha Perera");
  }

  // The Google account that the exchange service vouches for at the next sign-in.
  void google_account(const std::string& subject, const std::string& email, const std::string& name) {
    std::lock_guard<std::mutex> held(mutex_);
    exchange_status_ = 200;
    exchange_reply_ = {{"success", true},
                       {"user",
                        {{"sub", subject},
                         {"email", email},
                         {"name", name},
                         {"email_verified", true},
                         {"picture", std::string("https://") + kPictureHost + "/a/photo"}}}};
  }

  // Turns the callback interface into a plain call. The promise is a local captured by reference,
  // which works because get() blocks until the callback has delivered the answer.
  OpResult google(const std::string& method, const Json& input = nullptr) {
    std::promise<OpResult> answer;
    bridge_->run_institute_call(method, input, [&](OpResult result) { answer.set_value(std::move(result)); });
    return answer.get_future().get();
  }
  // A refusal is recorded as a test failure with its message, but the test goes on with a null
  // value.
  Json google_ok(const std::string& method, const Json& input = nullptr) {
    auto answer = google(method, input);
    EXPECT_TRUE(answer.has_value()) << method << ": " << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  }
  // An unexpected success returns an empty string, so the caller's comparison with the expected
  // message fails too.
  std::string google_refused(const std::string& method, const Json& input = nullptr) {
    auto answer = google(method, input);
    EXPECT_FALSE(answer.has_value()) << method << ": " << (answer ? answer->dump() : "");
    return answer ? std::string() : answer.error();
  }

  // Returns a copy, so the repository lock is held only for this call and the next operation can
  // take it. Null means that nobody is signed in.
  Json session() {
    auto repository = lock_repository(*state_);
    return (*repository)->session.value_or(Json(nullptr));
  }
  std::string linked_subject(const std::string& user_id) {
    auto rows = query_rows(db(), "SELECT subject FROM google_identities WHERE user_id=?", {user_id});
    return rows && !rows->empty() ? rows->back()["subject"].get<std::string>() : "<none>";
  }
  void sign_out() { ok("signOut"); }

  testing::HttpsServer peer_{{kPictureHost}};
  std::shared_ptr<BrowserHost> browser_ = std::make_shared<BrowserHost>();
  std::unique_ptr<Bridge> bridge_;
  std::mutex mutex_;
  int exchange_status_ = 200;
  Json exchange_reply_;
  Json profile_reply_;
  std::vector<Json> exchange_requests_;
};

TEST_F(GoogleOutcomeTest, AnEmptyInstallationGetsItsFirstOwnerFromTheGoogleAccount) {
  // With no users and no link, the first step only reports what is pending. The account is not
  // created until finishGoogleSignIn supplies a local password.
  EXPECT_EQ(google_ok("beginGoogleSignIn"),
            (Json{{"email", "Asha.Perera@Gmail.com"}, {"mode", "setup"}, {"name", "Asha Perera"}}));
  EXPECT_EQ(browser_->focus_requests, 1);
  {
    std::lock_guard<std::mutex> held(mutex_);
    // An assertion and not an expectation, because the next check indexes the first element.
    ASSERT_EQ(exchange_requests_.size(), 1u);
    EXPECT_EQ(exchange_requests_[0]["device"], (Json{{"appVersion", "1.0.0"},
                                                     {"installationId", setting("installation_id")},
                                                     {"mode", "desktop"},
                                                     {"platform", "linux"}}));
  }

  // A failed form keeps the pending setup and writes nothing.
  EXPECT_EQ(google_refused("finishGoogleSignIn", {{"password", "short"}}), "Password must have 8 to 256 characters.");
  // This gets as far as the password comparison only because the refusal before it left the setup
  // pending.
  EXPECT_EQ(google_refused("finishGoogleSignIn", {{"password", kPassword}, {"confirmPassword", "other password"}}),
            "Passwords do not match.");
  EXPECT_EQ(count("users"), 0);

  // Leaving out confirmPassword is accepted here, although a differing one was refused above. The
  // blank name falls back to the one from Google and the blank institute name to My Institute.
  const Json done =
      google_ok("finishGoogleSignIn", {{"password", kPassword}, {"name", "  "}, {"instituteName", "   "}});
  const Json& user = done["user"];
  EXPECT_EQ(user["email"], "asha.perera@gmail.com");
  EXPECT_EQ(user["name"], "Asha Perera");
  EXPECT_EQ(user["role"], "owner");
  EXPECT_EQ(user["picture"], "data:image/png;base64,iVBORw==");
  EXPECT_EQ(session(), user);
  EXPECT_EQ(setting("remembered_user"), user["id"]);
  EXPECT_EQ(setting("institute_name"), "My Institute");
  EXPECT_EQ(setting("contact_email"), "asha.perera@gmail.com");
  EXPECT_EQ(linked_subject(user["id"]), "google-sub-1");
  // A successful finish uses up the pending setup, so it can't be finished twice.
  EXPECT_EQ(google_refused("finishGoogleSignIn", {{"password", kPassword}}),
            "Sign in with Google again before completing setup.");

  // The local password works, and the Google account now signs in at once.
  sign_out();
  sign_in("asha.perera@gmail.com");
  sign_out();
  // Once linked, the first step answers with the user and the session is set, with no second step
  // and no password.
  EXPECT_EQ(google_ok("beginGoogleSignIn")["user"]["id"], user["id"]);
  EXPECT_EQ(session()["id"], user["id"]);
}

TEST_F(GoogleOutcomeTest, SetupKeepsTheGivenNamesAsTyped) {
  google_ok("beginGoogleSignIn");
  const Json user = google_ok("finishGoogleSignIn", {{"password", kPassword},
                                                     {"confirmPassword", kPassword},
                                                     {"name", "  Asha P.  "},
                                                     {"instituteName", "  Lotus Academy "}})["user"];
  // The person's name is trimmed, but the institute name below keeps its outer spaces. Spaces
  // alone still count as no name, as the previous test shows for both.
  EXPECT_EQ(user["name"], "Asha P.");
  EXPECT_EQ(setting("institute_name"), "  Lotus Academy ");
}

TEST_F(GoogleOutcomeTest, SetupRefusesNamesWithTextDirectionControls) {
  google_ok("beginGoogleSignIn");
  EXPECT_EQ(google_refused("finishGoogleSignIn", {{"password", kPassword}, {"name", "Ali\u202Egnp.exe\u202C Khan"}}),
            "Name cannot contain text direction control characters.");
  EXPECT_EQ(google_refused("finishGoogleSignIn", {{"password", kPassword}, {"instituteName", "Lotus \u2067Academy"}}),
            "Institute name cannot contain text direction control characters.");
  EXPECT_EQ(count("users"), 0);
  // Both refusals kept the setup pending, so a corrected form goes through without another trip to
  // the browser.
  EXPECT_EQ(google_ok("finishGoogleSignIn", {{"password", kPassword}})["user"]["name"], "Asha Perera");
}

TEST_F(GoogleOutcomeTest, ALocalAccountWithTheSameEmailIsLinkedAfterItsPassword) {
  // The outer spaces belong to the password. Trimming it at sign-up or at linking would make the
  // checks below fail.
  const std::string spaced = " padded password ";
  const Json owner = sign_up_owner("asha.perera@gmail.com", spaced);
  sign_out();
  // The local account is found although Google spells the address with capitals. A matching
  // address alone does not sign in: the mode is link and the local password is still required.
  EXPECT_EQ(google_ok("beginGoogleSignIn"),
            (Json{{"email", "Asha.Perera@Gmail.com"}, {"mode", "link"}, {"name", "Asha Perera"}}));

  // Wrong passwords, the trimmed one included, count as failed sign-ins and sign nobody in.
  for (const std::string& wrong : {std::string("not the password"), std::string("padded password")}) {
    EXPECT_EQ(google_refused("finishGoogleSignIn", {{"password", wrong}}), "Incorrect email or password.");
    EXPECT_TRUE(session().is_null());
  }
  // One failure for each of the two wrong passwords. The right password further down sets the
  // counter back to zero.
  EXPECT_EQ((*lock_repository(*state_))->failed_sign_ins, 2);
  EXPECT_EQ(linked_subject(owner["id"]), "<none>");

  const Json user = google_ok("finishGoogleSignIn", {{"password", spaced}})["user"];
  EXPECT_EQ(user["id"], owner["id"]);
  EXPECT_EQ(user["picture"], "data:image/png;base64,iVBORw==");
  EXPECT_EQ(session(), user);
  EXPECT_EQ(linked_subject(owner["id"]), "google-sub-1");
  EXPECT_EQ((*lock_repository(*state_))->failed_sign_ins, 0);

  sign_out();
  EXPECT_EQ(google_ok("beginGoogleSignIn")["user"]["id"], owner["id"]);
}

TEST_F(GoogleOutcomeTest, ALinkThatBreaksAUniquenessRuleIsRolledBackAndSignsEveryoneOut) {
  const Json other = sign_up_owner("other@example.com");
  const Json owner = add_staff("asha.perera@gmail.com");
  sign_out();
  // This has to run before the insert below. With the row already there, the Google account would
  // sign straight in to the other user and no link would be pending.
  EXPECT_EQ(google_ok("beginGoogleSignIn")["mode"], "link");
  // Meanwhile the Google account got linked to the other account.
  ASSERT_TRUE(execute(db(), "INSERT INTO google_identities(subject,user_id) VALUES(?,?)",
                      {std::string("google-sub-1"), other["id"].get<std::string>()}));
  EXPECT_EQ(google_refused("finishGoogleSignIn", {{"password", kPassword}}),
            "A matching record already exists or a related record is missing.");
  // The password was right, so only the failed insert stands between this attempt and a session.
  // The identity row made by the test stays as it was.
  EXPECT_TRUE(session().is_null());
  EXPECT_EQ(setting("remembered_user"), "");  // the link's sign-in was rolled back with it
  EXPECT_EQ(linked_subject(owner["id"]), "<none>");
  EXPECT_EQ(linked_subject(other["id"]), "google-sub-1");
}

TEST_F(GoogleOutcomeTest, ALinkedAccountSignsInDuringAPasswordLockOutAndLeavesItInPlace) {
  const Json owner = sign_up_owner("owner@example.com");
  ASSERT_TRUE(execute(db(), "INSERT INTO google_identities(subject,user_id) VALUES(?,?)",
                      {std::string("google-sub-1"), owner["id"].get<std::string>()}));
  sign_out();
  // Five wrong passwords start the lock-out, so the sixth attempt is refused even with the right
  // one.
  for (int i = 0; i < 5; ++i) refused("signIn", {{"email", "owner@example.com"}, {"password", "wrong password"}});
  EXPECT_EQ(refused("signIn", {{"email", "owner@example.com"}, {"password", kPassword}}),
            "Too many attempts. Try again in 30 seconds.");

  EXPECT_EQ(google_ok("beginGoogleSignIn")["user"]["id"], owner["id"]);
  EXPECT_EQ(session()["id"], owner["id"]);
  // The same message after the Google sign-in shows that the lock was neither lifted nor
  // shortened. Password recovery, tested further down, does clear it.
  EXPECT_EQ(refused("signIn", {{"email", "owner@example.com"}, {"password", kPassword}}),
            "Too many attempts. Try again in 30 seconds.");
}

TEST_F(GoogleOutcomeTest, AnAccountLinkedUnderTheExchangeServicesIdIsRekeyedToGooglesId) {
  const std::string legacy = "6f1c2a9e-0b7d-4c55-9a3e-2d8f1b6c7e90";
  const Json owner = sign_up_owner("asha.perera@gmail.com");
  ASSERT_TRUE(execute(db(), "INSERT INTO google_identities(subject,user_id) VALUES(?,?)",
                      {legacy, owner["id"].get<std::string>()}));
  sign_out();
  {
    std::lock_guard<std::mutex> held(mutex_);
    // This reply carries the service's own id and an access token, but no sub and no verified
    // flag. The subject expected at the end appears only in the profile reply, so it can come only
    // from the userinfo request.
    exchange_reply_ = {
        {"access_token", "tok"}, {"success", true}, {"user", {{"id", legacy}, {"email", "Asha.Perera@gmail.com"}}}};
    profile_reply_ = {
        {"sub", "google-sub-1"}, {"email", "asha.perera@gmail.com"}, {"name", "Asha"}, {"email_verified", true}};
  }
  // The user is found through the old id, and the link then carries Google's id. Without the
  // old-id lookup this flow would ask for the password to link.
  EXPECT_EQ(google_ok("beginGoogleSignIn")["user"]["id"], owner["id"]);
  EXPECT_EQ(linked_subject(owner["id"]), "google-sub-1");
}

TEST_F(GoogleOutcomeTest, AnInstallationWithOtherAccountsRefusesANewGoogleAccount) {
  const std::string refusal =
      "This installation already has an account. Sign in with an account already saved on this computer.";
  EXPECT_EQ(google_ok("beginGoogleSignIn")["mode"], "setup");  // pending, while the installation is empty
  // Creating the owner between the two steps shows that finishing checks for existing accounts
  // again and does not rely on what was true at the start.
  sign_up_owner("owner@example.com");
  EXPECT_EQ(google_refused("finishGoogleSignIn", {{"password", kPassword}}), refusal);
  EXPECT_EQ(count("users"), 1);
  sign_out();
  EXPECT_EQ(google_refused("beginGoogleSignIn"), refusal);
  // The refused start leaves nothing pending, not even the setup from the beginning of this test.
  EXPECT_EQ(google_refused("finishGoogleSignIn", {{"password", kPassword}}),
            "Sign in with Google again before completing setup.");
}

TEST_F(GoogleOutcomeTest, APendingSetupLivesExactlySixHundredSeconds) {
  sign_up_owner("asha.perera@gmail.com");
  sign_out();
  const Json recover = google_ok("beginGooglePasswordRecovery");
  // Both the address and the name come from the local account: Google's spelling has capitals and
  // its name is Asha Perera.
  EXPECT_EQ(recover, (Json{{"email", "asha.perera@gmail.com"}, {"mode", "recover"}, {"name", "Olivia Owner"}}));
  clock_->advance(600s);
  // At exactly 600 seconds the entry is still valid, and one nanosecond more expires it. Preparing
  // only reads the pending recovery, so it can be repeated.
  EXPECT_EQ(google_ok("prepareGooglePasswordRecovery"), recover);
  clock_->advance(1ns);
  EXPECT_EQ(google_refused("prepareGooglePasswordRecovery"), "Google setup expired. Sign in again.");
  // The call that finds the entry expired also drops it, which is why the message changes the
  // second time.
  EXPECT_EQ(google_refused("prepareGooglePasswordRecovery"), "Sign in with Google again before completing setup.");

  // Cancelling drops a pending setup, and answers true with nothing pending.
  google_ok("beginGooglePasswordRecovery");
  EXPECT_EQ(google_ok("cancelGoogleSignIn"), true);
  EXPECT_EQ(google_refused("finishGooglePasswordRecovery", {{"password", kPassword}, {"confirmPassword", kPassword}}),
            "Sign in with Google again before completing setup.");
  EXPECT_EQ(google_ok("cancelGoogleSignIn"), true);
}

TEST_F(GoogleOutcomeTest, AForgottenPasswordIsReplacedThroughTheGmailAccount) {
  const Json owner = sign_up_owner("asha.perera@gmail.com");
  sign_out();
  // Starts the password lock-out, so the checks further down can show that recovery lifts it.
  for (int i = 0; i < 5; ++i) refused("signIn", {{"email", "asha.perera@gmail.com"}, {"password", "wrong password"}});
  google_ok("beginGooglePasswordRecovery");
  const std::string fresh = "a brand new secret";
  // Unlike setup, recovery insists on the confirmation: leaving it out counts as a mismatch. The
  // next case differs by one trailing space, so the two are compared untrimmed.
  EXPECT_EQ(google_refused("finishGooglePasswordRecovery", {{"password", fresh}}), "Passwords do not match.");
  EXPECT_EQ(google_refused("finishGooglePasswordRecovery", {{"password", fresh}, {"confirmPassword", fresh + " "}}),
            "Passwords do not match.");
  EXPECT_TRUE(session().is_null());

  const Json user =
      google_ok("finishGooglePasswordRecovery", {{"password", fresh}, {"confirmPassword", fresh}})["user"];
  EXPECT_EQ(user["id"], owner["id"]);
  EXPECT_EQ(session(), user);
  EXPECT_EQ(setting("remembered_user"), owner["id"]);
  EXPECT_EQ(linked_subject(owner["id"]), "google-sub-1");
  {
    auto repository = lock_repository(*state_);
    EXPECT_EQ((*repository)->failed_sign_ins, 0);
    EXPECT_FALSE((*repository)->sign_in_locked_until.has_value());
  }
  EXPECT_EQ(google_refused("prepareGooglePasswordRecovery"), "Sign in with Google again before completing setup.");
  sign_out();
  // The refusal is about the password and no longer about too many attempts, so the lock is gone
  // and the old password is dead.
  EXPECT_EQ(refused("signIn", {{"email", "asha.perera@gmail.com"}, {"password", kPassword}}),
            "Incorrect email or password.");
  sign_in("asha.perera@gmail.com", fresh);
}

TEST_F(GoogleOutcomeTest, RecoveryNeedsTheLinkedAccountOrTheGmailAddressOfAnUnlinkedOwner) {
  sign_up_owner("owner@example.com");
  sign_out();
  // The address equals the owner's, but it is not a Gmail address and no link exists, so a
  // matching address is not enough to replace a password.
  google_account("google-sub-9", "owner@example.com", "Owner");
  EXPECT_EQ(google_refused("beginGooglePasswordRecovery"),
            "Password recovery requires the Google account linked to this workspace, or the matching Gmail account "
            "for an unlinked owner.");
  EXPECT_EQ(google_refused("prepareGooglePasswordRecovery"), "Sign in with Google again before completing setup.");
}

TEST_F(GoogleOutcomeTest, ASecondFlowIsRefusedAtOnceWhileOneWaitsForTheBrowser) {
  // The hold must be in place before the flow starts, or the first flow could finish before the
  // second is tried.
  browser_->hold();
  std::promise<OpResult> first;
  bridge_->institute_call("beginGoogleSignIn", nullptr, [&](OpResult result) { first.set_value(std::move(result)); });
  while (browser_->opened() == 0) std::this_thread::sleep_for(5ms);

  // The browser is still held here, so an answer at all shows that the second flow is turned away
  // without waiting for the first.
  EXPECT_EQ(google_refused("beginGoogleSignIn"), "Google sign-in is already running.");
  EXPECT_EQ(google_refused("beginGooglePasswordRecovery"), "Google sign-in is already running.");
  // Neither refused flow opened a browser page.
  EXPECT_EQ(browser_->opened(), 1u);

  browser_->release();
  auto answer = first.get_future().get();
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["mode"], "setup");

  // The gate is free again, and a failed flow stores nothing.
  {
    std::lock_guard<std::mutex> held(mutex_);
    // The reply body still says success, so the status alone causes the refusal.
    exchange_status_ = 409;
  }
  EXPECT_EQ(google_refused("beginGoogleSignIn"),
            "This installation is linked to another portal account. Contact the institute owner to transfer it.");
  // The first flow had left a setup pending, and the failed one cleared it.
  EXPECT_EQ(google_refused("finishGoogleSignIn", {{"password", kPassword}}),
            "Sign in with Google again before completing setup.");
}

TEST_F(GoogleOutcomeTest, CancellingEndsTheFlowThatWaitsForTheBrowser) {
  // The browser never comes back on its own: only the cancel can end this wait before its limit.
  browser_->hold();
  std::promise<OpResult> first;
  bridge_->institute_call("beginGoogleSignIn", nullptr, [&](OpResult result) { first.set_value(std::move(result)); });
  while (browser_->opened() == 0) std::this_thread::sleep_for(5ms);

  // Answered while the first flow is still waiting, so cancelling doesn't have to queue behind it.
  EXPECT_EQ(google_ok("cancelGoogleSignIn"), true);
  auto answer = first.get_future().get();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "Google sign-in was cancelled. Please try again.");
  {
    std::lock_guard<std::mutex> held(mutex_);
    EXPECT_TRUE(exchange_requests_.empty()) << "no code was exchanged";
  }

  // The gate and the port are free again; a cancel between flows ends nothing that comes later.
  EXPECT_EQ(google_ok("cancelGoogleSignIn"), true);
  // The visit held since the first flow goes out now too, to the same port and with the state it
  // was opened with. The next flow must still end in setup whether or not that late visit reaches
  // its listener.
  browser_->release();
  EXPECT_EQ(google_ok("beginGoogleSignIn")["mode"], "setup");
}

}  // namespace
}  // namespace quill
