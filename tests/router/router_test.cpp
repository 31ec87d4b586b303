// The router's gates, in their order: workspace lock, signed-in user, owner, then the name.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "bridge/bridge.h"
#include "router.h"
#include "support/router_fixture.h"

namespace quill {
namespace {

// Calls operations by name through the fixture's helpers and compares the answers with exact
// texts, so the text that comes back shows which check stopped the call. A test first brings the
// session, role and lock into the state it needs, then runs a table of calls through expect_all.
// That state stays in the fixture, so the order of sign-up, PIN, lock and sign-out within a test
// matters. The last test puts a Bridge in front of the dispatcher and counts the calls that get
// past it.
constexpr const char* kSignIn = "Sign in to continue.";
constexpr const char* kOwner = "Only the owner can change institute settings.";
constexpr const char* kLocked = "WORKSPACE_LOCKED: Unlock the workspace to continue.";
constexpr const char* kUnknown = "Unknown operation.";
constexpr const char* kNoClassId = "VALIDATION: missing field `classId`";  // reached the attendance handlers
constexpr const char* kServed = "";  // the routine of that name answered a value

struct Case {
  const char* method;
  const char* answer;  // the error text, or kServed
};

class RouterTest : public testing::RouterFixture {
 protected:
  // The same input goes to each case; with the default empty object the attendance operations stop
  // at their missing classId. A failing ASSERT_FALSE returns from this helper alone: the remaining
  // cases are skipped, but the calling test goes on.
  void expect_all(std::initializer_list<Case> cases, const Json& input = Json::object()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.method);
      auto answer = call(c.method, input);
      // An empty text marks success. The streamed error() or dump() is evaluated only when its
      // check fails, which is when that side of the answer exists.
      if (*c.answer == '\0') {
        EXPECT_TRUE(answer.has_value()) << answer.error();
      } else {
        ASSERT_FALSE(answer.has_value()) << answer->dump();
        EXPECT_EQ(answer.error(), c.answer);
      }
    }
  }
};

// Signing up leaves the owner signed in, hence the signOut. Names that do not exist get the
// sign-in text too, because the session is checked before the name is looked up.
TEST_F(RouterTest, NobodySignedInReachesOnlyTheSignInNames) {
  sign_up_owner();
  ok("signOut");
  expect_all({
      {"authStatus", kServed},
      {"getSettings", kSignIn},
      {"lockWorkspace", kSignIn},
      {"workspaceSecurityStatus", kSignIn},
      {"completeInitialSetup", kSignIn},
      {"signOut", kSignIn},
      {"noSuchOperation", kSignIn},
      {"signin", kSignIn},
      {"listStudents", kSignIn},
      {"queryDirectory", kSignIn},
      {"listExams", kSignIn},
      {"saveSettings", kSignIn},
      // The reset wipes every record: nobody signed in is refused like a non-owner.
      {"resetDatabase", kOwner},
  });
  // signIn passes the session check and is refused by its own handler, so the text is about the
  // credentials.
  EXPECT_EQ(refused("signIn", {{"email", "owner@example.com"}, {"password", "wrong password"}}),
            "Incorrect email or password.");
  EXPECT_EQ(count("users"), 1);
}

TEST_F(RouterTest, ASignedInUserReachesEveryServiceAndUnknownNamesAnswerUnknown) {
  sign_up_owner();
  expect_all({
      {"noSuchOperation", kUnknown},
      {"signin", kUnknown},
      {"AuthStatus", kUnknown},
      {"appInfo", kUnknown},  // served by the asynchronous layer, never by the router
      {"listStudents", kServed},
      {"attendanceStatus", kNoClassId},
      {"setAttendancePolicy", kNoClassId},
      {"listExams", kServed},
      {"academicCsv", kServed},
      {"getSettings", kServed},
      {"getProfile", kServed},
      {"authStatus", kServed},
      {"workspaceSecurityStatus", kServed},
      {"attendancePinStatus", kServed},
  });
}

// The settings members match those the owner saves in ResetNeedsTheOwnerAndSignsOut, so
// saveSettings is refused here for the role and not for its input.
TEST_F(RouterTest, StaffAreRefusedEveryOwnerOnlyOperation) {
  sign_up_owner();
  add_staff();
  sign_in("staff@example.com");
  // Staff may read the settings, so the same call before and after the refusals shows that nothing
  // was written.
  const Json settings_before = ok("getSettings");
  expect_all({
      {"saveSettings", kOwner},
      {"listExams", kOwner},
      {"saveExam", kOwner},
      {"setAttendancePolicy", kOwner},
      {"resetDatabase", kOwner},
      {"configureAttendancePin", kOwner},
      {"recoverWorkspacePin", kOwner},
      {"listStudents", kServed},
      {"attendanceStatus", kNoClassId},
      {"getSettings", kServed},
      {"workspaceSecurityStatus", kServed},
  },
             Json{{"instituteName", "Taken Over"}, {"language", "en"}, {"dateFormat", "system"}, {"accent", "teal"},
                  {"numberLocale", "system"}, {"timeZone", "system"}, {"currency", "USD"}, {"password", kPassword},
                  {"pin", "123456"}, {"confirmation", "123456"}});
  EXPECT_EQ(ok("getSettings"), settings_before);
  EXPECT_EQ(count("users"), 2);
  EXPECT_EQ(setting("attendance_pin_hash"), "<none>");
}

TEST_F(RouterTest, ALockedWorkspaceIsRefusedBeforeAnyOtherCheck) {
  sign_up_owner();
  configure_pin("246810");
  ok("lockWorkspace");
  expect_all({
      {"listStudents", kLocked},
      {"noSuchOperation", kLocked},
      {"getSettings", kLocked},
      {"saveSettings", kLocked},
      {"listExams", kLocked},
      {"completeInitialSetup", kLocked},
      {"lockWorkspace", kLocked},
      {"resetDatabase", kLocked},
      {"signIn", kLocked},
      {"signUp", kLocked},
      {"backup", kLocked},
      {"workspaceSecurityStatus", kServed},
      {"authStatus", kServed},
  });
  // unlockWorkspace has to get through the lock, otherwise nobody could lift it; a wrong PIN is
  // therefore answered by the handler and not with kLocked.
  EXPECT_EQ(refused("unlockWorkspace", {{"pin", "000000"}}), "INVALID_PIN: The attendance PIN is incorrect.");
  const Json unlocked = ok("unlockWorkspace", {{"pin", "246810"}});
  EXPECT_EQ(unlocked["locked"], false);
  EXPECT_EQ(ok("attendancePinStatus")["configured"], true);
}

TEST_F(RouterTest, TheLockBelongsToTheUserWhoLockedAndSurvivesSigningOut) {
  sign_up_owner();
  add_staff();
  configure_pin("246810");
  ok("lockWorkspace");
  ok("signOut");
  // Signed out, nobody is locked: the router's own session rule answers.
  EXPECT_EQ(refused("listStudents"), kSignIn);
  // The owner's lock is still stored at this point, yet the staff user works normally. Only when
  // the owner signs in again does it apply.
  sign_in("staff@example.com");
  EXPECT_EQ(ok("listStudents"), Json::array());
  ok("signOut");
  sign_in("owner@example.com");
  EXPECT_EQ(refused("listStudents"), kLocked);
}

TEST_F(RouterTest, ResetNeedsTheOwnerAndSignsOut) {
  sign_up_owner();
  ok("saveSettings", {{"instituteName", "Lotus Academy"}, {"language", "en"}, {"dateFormat", "system"},
                      {"accent", "teal"}, {"numberLocale", "system"}, {"timeZone", "system"}, {"currency", "USD"}});
  EXPECT_EQ(ok("resetDatabase"), true);
  EXPECT_EQ(refused("getSettings"), kSignIn);
  // The reset removed the accounts as well, so the application is back at first-time setup.
  EXPECT_EQ(ok("authStatus"), (Json{{"setupRequired", true}, {"user", nullptr}}));
}

TEST_F(RouterTest, TheBridgeAppliesTheSameGateBeforeTheRouterIsReached) {
  sign_up_owner();
  configure_pin("246810");
  ok("lockWorkspace");
  struct Host final : DesktopHost {
    std::string package_version() const override { return "1.0.0"; }
  };
  // Counts the calls the bridge hands on; atomic because the handler need not run on the test's
  // thread.
  std::atomic<int> reached = 0;
  Bridge bridge(state_, std::make_shared<Host>(), [&](Repository& repository, const std::string& method, const Json& input) {
    ++reached;
    return dispatch_operation(repository, method, input);
  });
  // Turns the callback into a plain return value. get() blocks until the callback has run, which
  // keeps the captured promise alive for it.
  auto page_call = [&](const std::string& method) {
    std::promise<OpResult> answer;
    bridge.institute_call(method, nullptr, [&](OpResult result) { answer.set_value(std::move(result)); });
    return answer.get_future().get();
  };
  EXPECT_EQ(page_call("appInfo").value()["version"], "1.0.0");
  EXPECT_EQ(page_call("listStudents").error(), kLocked);
  EXPECT_EQ(page_call("completeInitialSetup").error(), kLocked);
  // Three calls so far and none handed on: appInfo was answered by the bridge itself, the other
  // two were stopped by the lock.
  EXPECT_EQ(reached, 0);
  EXPECT_EQ(page_call("workspaceSecurityStatus").value()["locked"], true);
  EXPECT_EQ(reached, 1);
}

}  // namespace
}  // namespace quill
