// The workspace lock, the shared PIN with its cool-down, and the password throttle of PIN set-up.
#include <gtest/gtest.h>

#include <chrono>

#include "db/sql.h"
#include "security/workspace_security.h"
#include "support/router_fixture.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

// Drives the router's security actions against a fixture database and checks three things: the
// reply, the exact refusal text, and the rows left in settings and security_audit. A typical test
// signs up the owner, configures a PIN, locks the workspace and then tries to unlock it. Wrong
// PINs and wrong account passwords are counted under separate settings keys, and the fifth of
// either stores a deadline 300 seconds ahead. Time passes only when a test advances the fixture
// clock, and restart() shows that counts and deadlines outlive the running state.
constexpr const char* kInvalidPin = "INVALID_PIN: The attendance PIN is incorrect.";
constexpr const char* kCoolDown = "PIN_COOLDOWN: Too many attempts. Wait five minutes before retrying.";
constexpr const char* kWrongPassword = "The current account password is incorrect.";
constexpr const char* kPasswordCoolDown = "Too many password attempts. Wait five minutes before retrying.";
constexpr const char* kBadPin = "VALIDATION: Enter and confirm a six-digit PIN.";
// This is 2026-03-04T05:06:07 UTC, the created_at the audit test expects. A cool-down begun before
// the clock is advanced ends at kStart + 300, which is 1772601067.
constexpr std::int64_t kStart = 1772600767;  // the fixture clock's start, in Unix seconds

class WorkspaceSecurityTest : public testing::RouterFixture {
 protected:
  // Joins each row as action/class_id, so an action with no class ends in a bare slash, as in
  // "pin_configured/". Ordering is by rowid because rows written while the fixture clock stands
  // still share one created_at.
  std::vector<std::string> audit_actions() {
    std::vector<std::string> actions;
    auto rows = query_rows(db(), "SELECT action,class_id FROM security_audit ORDER BY rowid");
    for (const Json& row : *rows) {
      actions.push_back(row["action"].get<std::string>() + "/" + row["class_id"].get<std::string>());
    }
    return actions;
  }
};

TEST_F(WorkspaceSecurityTest, StatusOfANewOwnerAndLockingWithoutAPin) {
  sign_up_owner();
  // The whole reply is compared as text, so an added, missing or renamed field fails too.
  // retryAfter is empty until a PIN exists and "0" afterwards.
  const std::string fresh = R"({"locked":false,"phone":"","pinConfigured":false,"retryAfter":"","setup":null,"setupRequired":true})";
  EXPECT_EQ(ok("workspaceSecurityStatus").dump(), fresh);
  EXPECT_EQ(refused("lockWorkspace"), "PIN_NOT_CONFIGURED: Set up the shared security PIN first.");
  // A refused lock must leave the status exactly as it was, or an owner without a PIN would be
  // locked out with nothing to unlock by.
  EXPECT_EQ(ok("workspaceSecurityStatus").dump(), fresh);
  EXPECT_EQ(refused("unlockWorkspace", {{"pin", "123456"}}),
            "PIN_NOT_CONFIGURED: Ask the owner to configure an attendance PIN.");
  EXPECT_EQ(ok("attendancePinStatus").dump(), R"({"configured":false,"retryAfter":""})");
}

TEST_F(WorkspaceSecurityTest, LockAndUnlockAreAuditedAndKeptPerUser) {
  const Json owner = sign_up_owner();
  const Json configured =
      ok("configureAttendancePin", {{"password", kPassword}, {"pin", "246810"}, {"confirmation", "246810"}});
  EXPECT_EQ(configured.dump(), R"({"configured":true,"retryAfter":"0"})");
  // Both values are stored as hex text: a 32-byte hash takes 64 characters and a 16-byte salt
  // takes 32.
  EXPECT_EQ(setting("attendance_pin_hash").size(), 64u);
  EXPECT_EQ(setting("attendance_pin_salt").size(), 32u);

  const Json locked = ok("lockWorkspace");
  EXPECT_EQ(locked.dump(), R"({"locked":true,"phone":"","pinConfigured":true,"retryAfter":"0","setup":null,"setupRequired":true})");
  // The lock flag's key ends in the user's id, whereas the PIN keys carry none: the PIN is shared
  // but each user has their own lock.
  EXPECT_EQ(setting("workspace_locked:" + owner["id"].get<std::string>()), "1");
  EXPECT_EQ(refused("unlockWorkspace", {{"pin", "135790"}}), kInvalidPin);
  EXPECT_EQ(ok("unlockWorkspace", {{"pin", "246810"}})["locked"], false);
  EXPECT_EQ(setting("workspace_locked:" + owner["id"].get<std::string>()), "0");
  EXPECT_EQ(audit_actions(), (std::vector<std::string>{"pin_configured/", "workspace_locked/", "pin_rejected/",
                                                       "workspace_unlocked/"}));
  // DISTINCT covers both columns, so a single row proves that all four audit entries have the same
  // actor and the same time.
  auto actors = query_rows(db(), "SELECT DISTINCT actor_id, created_at FROM security_audit");
  ASSERT_EQ(actors->size(), 1u);
  EXPECT_EQ((*actors)[0]["actor_id"], owner["id"]);
  EXPECT_EQ((*actors)[0]["created_at"], "2026-03-04T05:06:07+00:00");
}

TEST_F(WorkspaceSecurityTest, AFailedLockOrUnlockCommitAnswersTheCodedWordsAndChangesNothing) {
  const Json owner = sign_up_owner();
  ok("configureAttendancePin", {{"password", kPassword}, {"pin", "246810"}, {"confirmation", "246810"}});
  const std::string flag = "workspace_locked:" + owner["id"].get<std::string>();
  // Every audit row leaves a reference that is still missing when the transaction commits.
  const auto break_commits = [&] {
    // The foreign key is deferred, so the lock flag and audit row are written without complaint
    // and only the COMMIT fails. That reaches the path where the work is done but cannot be kept.
    ASSERT_TRUE(execute_script(db(),
                               "CREATE TABLE dangling(user_id TEXT REFERENCES users(id) DEFERRABLE INITIALLY DEFERRED);"
                               "CREATE TRIGGER dangle AFTER INSERT ON security_audit BEGIN "
                               "INSERT INTO dangling VALUES('nobody'); END;")
                    .has_value());
  };
  const auto mend_commits = [&] { ASSERT_TRUE(execute_script(db(), "DROP TRIGGER dangle; DROP TABLE dangling;").has_value()); };
  const std::string conflict = "CONFLICT: A matching record already exists or a related record is missing.";

  break_commits();
  EXPECT_EQ(refused("lockWorkspace"), conflict);
  // SQLite leaves the transaction open when a deferred key fails at COMMIT. Autocommit being 1
  // again shows that it was rolled back, so the next action can begin its own.
  EXPECT_EQ(sqlite3_get_autocommit(db()), 1);
  EXPECT_EQ(setting(flag), "<none>");
  mend_commits();
  ok("lockWorkspace");
  break_commits();
  EXPECT_EQ(refused("unlockWorkspace", {{"pin", "246810"}}), conflict);
  EXPECT_EQ(sqlite3_get_autocommit(db()), 1);
  // The failed unlock had a correct PIN, yet the flag stays "1" because its change was rolled back
  // with the audit row.
  EXPECT_EQ(setting(flag), "1");
  EXPECT_EQ(audit_actions(), (std::vector<std::string>{"pin_configured/", "workspace_locked/"}));
}

TEST_F(WorkspaceSecurityTest, EveryMalformedPinCountsAndTheFifthStartsACoolDownThatSurvivesARestart) {
  sign_up_owner();
  configure_pin("246810");
  ok("lockWorkspace");
  // Too short, too long, a letter, the right digits as a JSON number, and a well-formed wrong PIN.
  // All five get the same answer and each adds one to the count.
  const Json wrong_pins[] = {"12345", "1234567", "24681a", 246810, "135790"};
  for (const Json& pin : wrong_pins) {
    SCOPED_TRACE(pin.dump());
    EXPECT_EQ(refused("unlockWorkspace", {{"pin", pin}}), kInvalidPin);
  }
  EXPECT_EQ(setting("attendance_pin_failed"), "5");
  // The deadline is stored as an absolute time in Unix seconds, not as a remaining duration, so it
  // still holds after a restart.
  const std::string retry = std::to_string(kStart + 300);
  EXPECT_EQ(setting("attendance_pin_retry"), retry);
  EXPECT_EQ(refused("unlockWorkspace", {{"pin", "246810"}}), kCoolDown);

  restart();
  EXPECT_EQ(ok("workspaceSecurityStatus")["retryAfter"], retry);
  EXPECT_EQ(refused("unlockWorkspace", {{"pin", "246810"}}), kCoolDown);
  // At 299 seconds even the right PIN is refused. One second later the clock equals the stored
  // deadline and the PIN is accepted, so the cool-down ends on the deadline itself.
  clock_->advance(299s);
  EXPECT_EQ(refused("unlockWorkspace", {{"pin", "246810"}}), kCoolDown);
  clock_->advance(1s);
  EXPECT_EQ(ok("unlockWorkspace", {{"pin", "246810"}})["locked"], false);
  EXPECT_EQ(setting("attendance_pin_failed"), "0");
  EXPECT_EQ(setting("attendance_pin_retry"), "0");
  // Only the wrong PINs were audited; the refusals during the cool-down looked at nothing.
  EXPECT_EQ(count("security_audit WHERE action='pin_rejected'"), 5);
}

TEST_F(WorkspaceSecurityTest, AWrongPinAfterAnExpiredCoolDownStartsCountingAgain) {
  sign_up_owner();
  configure_pin("246810");
  ok("lockWorkspace");
  for (int i = 0; i < 5; ++i) refused("unlockWorkspace", {{"pin", "000000"}});
  clock_->advance(301s);
  EXPECT_EQ(refused("unlockWorkspace", {{"pin", "000000"}}), kInvalidPin);
  // The count restarts at 1 instead of going on to 6. Without that reset, a single slip after the
  // wait would start another cool-down.
  EXPECT_EQ(setting("attendance_pin_failed"), "1");
  EXPECT_EQ(setting("attendance_pin_retry"), "0");
}

TEST_F(WorkspaceSecurityTest, TheKeyboardCheckInsPinCheckAuditsItsClass) {
  sign_up_owner();
  configure_pin("246810");
  {
    auto repository = lock_repository(*state_);
    // Called on the repository directly, not through the router. The classId given here ends up in
    // the audit row, while the unlocks above leave class_id empty.
    auto wrong = verify_security_pin(**repository, {{"pin", "111111"}, {"classId", "class-7"}});
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error(), kInvalidPin);
    EXPECT_TRUE(verify_security_pin(**repository, {{"pin", "246810"}, {"classId", "class-7"}}).has_value());
  }
  auto rows = query_rows(db(), "SELECT action,class_id FROM security_audit WHERE action='pin_rejected'");
  // The correct PIN leaves no pin_rejected row, so only the first of the two checks shows up.
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0]["class_id"], "class-7");
}

TEST_F(WorkspaceSecurityTest, PinSetUpChecksTheOwnerThenThePasswordThenThePin) {
  sign_up_owner();
  add_staff();
  // The password is right in every case, so the refusal can only come from the PIN: wrong length,
  // a letter, a number instead of text, a confirmation that differs, or none.
  const struct {
    Json pin;
    Json confirmation;
  } malformed[] = {{"12345", "12345"}, {"1234567", "1234567"}, {"12a456", "12a456"},
                   {123456, 123456},   {"123456", "123457"},   {"123456", nullptr}};
  for (const auto& c : malformed) {
    SCOPED_TRACE(c.pin.dump());
    EXPECT_EQ(refused("configureAttendancePin", {{"password", kPassword}, {"pin", c.pin}, {"confirmation", c.confirmation}}),
              kBadPin);
  }
  // A wrong password is answered before the PIN is looked at.
  EXPECT_EQ(refused("configureAttendancePin", {{"password", "wrong"}, {"pin", "1"}}), kWrongPassword);
  EXPECT_EQ(setting("security_password_failed"), "1");

  ok("signOut");
  sign_in("staff@example.com");
  EXPECT_EQ(refused("configureAttendancePin", {{"password", "wrong"}, {"pin", "123456"}, {"confirmation", "123456"}}),
            "Only the owner can change institute settings.");
  // Still 1, because the staff member was turned away before the password was checked. Otherwise
  // someone who is not the owner could use up the owner's attempts.
  EXPECT_EQ(setting("security_password_failed"), "1");
  EXPECT_EQ(setting("attendance_pin_hash"), "<none>");
}

TEST_F(WorkspaceSecurityTest, FiveWrongPasswordsBlockPinSetUpForFiveMinutesAcrossARestart) {
  sign_up_owner();
  const Json right{{"password", kPassword}, {"pin", "246810"}, {"confirmation", "246810"}};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(refused("configureAttendancePin", {{"password", "wrong"}, {"pin", "246810"}, {"confirmation", "246810"}}),
              kWrongPassword);
  }
  EXPECT_EQ(setting("security_password_retry"), std::to_string(kStart + 300));
  EXPECT_EQ(refused("configureAttendancePin", right), kPasswordCoolDown);
  restart();
  // Recovery shares the password throttle with set-up: the five wrong passwords were all given to
  // configureAttendancePin, yet they block this action too.
  EXPECT_EQ(refused("recoverWorkspacePin", right), kPasswordCoolDown);
  clock_->advance(300s);
  ok("configureAttendancePin", right);
  EXPECT_EQ(setting("security_password_failed"), "0");
  EXPECT_EQ(setting("security_password_retry"), "0");
}

TEST_F(WorkspaceSecurityTest, RecoveringThePinReplacesItButKeepsTheLock) {
  sign_up_owner();
  configure_pin("246810");
  ok("lockWorkspace");
  for (int i = 0; i < 5; ++i) refused("unlockWorkspace", {{"pin", "000000"}});
  // This goes through during the PIN cool-down because recovery is held back by the password
  // count, not the PIN count.
  const Json recovered = ok("recoverWorkspacePin", {{"password", kPassword}, {"pin", "975310"}, {"confirmation", "975310"}});
  EXPECT_EQ(recovered["locked"], true);
  EXPECT_EQ(recovered["retryAfter"], "0");  // the new PIN clears the cool-down
  // Being answered as a wrong PIN, not with the cool-down, shows both that the old PIN is dead and
  // that attempts are being judged again.
  EXPECT_EQ(refused("unlockWorkspace", {{"pin", "246810"}}), kInvalidPin);
  EXPECT_EQ(ok("unlockWorkspace", {{"pin", "975310"}})["locked"], false);
}

TEST_F(WorkspaceSecurityTest, APinStoredByAnotherScryptImplementationVerifies) {
  sign_up_owner();
  // Creates the settings rows that the UPDATE statements below overwrite, since an UPDATE adds no
  // missing row. The PIN 111111 itself is replaced and never used.
  configure_pin("111111");
  // Hash from an independent scrypt (N=131072, r=8, p=1, 32 bytes) over the raw salt bytes 00..0f.
  ASSERT_TRUE(execute(db(), "UPDATE settings SET value=? WHERE key='attendance_pin_salt'",
                      {std::string("000102030405060708090a0b0c0d0e0f")})
                  .has_value());
  ASSERT_TRUE(execute(db(), "UPDATE settings SET value=? WHERE key='attendance_pin_hash'",
                      {std::string("eeea99cba6533db58ca55feeb7da4d8bb6ce0d475d10a6ffd860116b888a491d")})
                  .has_value());
  ok("lockWorkspace");
  EXPECT_EQ(ok("unlockWorkspace", {{"pin", "246810"}})["locked"], false);

  ASSERT_TRUE(execute(db(), "UPDATE settings SET value='xyz' WHERE key='attendance_pin_salt'").has_value());
  // Locking still works with a damaged salt. Only the unlock has to decode it, and it reports
  // broken settings instead of a wrong PIN.
  ok("lockWorkspace");
  EXPECT_EQ(refused("unlockWorkspace", {{"pin", "246810"}}), "PIN settings are invalid.");
}

}  // namespace
}  // namespace quill
