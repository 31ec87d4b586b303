// The first-login details: checks in order, the owner's institute settings, the audit row and
// the all-or-nothing write.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/sql.h"
#include "support/router_fixture.h"

namespace quill {
namespace {

// Drives the first-login setup through the router and checks its replies, the stored settings, the
// profile and the audit table. Tests start from one valid set of details, padded with spaces so
// that trimming shows, and change single members where they need a refusal. The saved record is
// keyed by user id, so a test signs up or signs in first, and that account decides which record is
// read or written. Refusals are compared by their full text, then the database is read to show
// that nothing was kept.
Json details() {
  return Json{{"phone", " +94771234567 "}, {"phoneCountry", "LK"}, {"country", "LK"},
              {"businessType", "  Tuition centre  "}, {"address", "12 Temple Road, Kandy"}};
}

class InitialSetupTest : public testing::RouterFixture {};

TEST_F(InitialSetupTest, AnOwnersSetupFillsTheInstituteSettingsAndIsAudited) {
  const Json owner = sign_up_owner();
  // The whole reply is compared as text, so key order and the completion time must be stable. The
  // outer phone stays empty while the one inside setup is filled.
  const Json status = ok("completeInitialSetup", details());
  EXPECT_EQ(status.dump(),
            R"({"locked":false,"phone":"","pinConfigured":false,"retryAfter":"","setup":{"address":"12 Temple Road, Kandy","businessType":"Tuition centre","completedAt":"2026-03-04T05:06:07+00:00","country":"LK","phone":"+94771234567","phoneCountry":"LK"},"setupRequired":false})");
  // The stored row holds the same object that the reply gives under setup.
  EXPECT_EQ(setting("initial_setup:" + owner["id"].get<std::string>()),
            R"({"address":"12 Temple Road, Kandy","businessType":"Tuition centre","completedAt":"2026-03-04T05:06:07+00:00","country":"LK","phone":"+94771234567","phoneCountry":"LK"})");
  const Json settings = ok("getSettings");
  EXPECT_EQ(settings["phone"], "+94771234567");
  EXPECT_EQ(settings["phoneCountry"], "LK");
  EXPECT_EQ(settings["country"], "LK");
  EXPECT_EQ(settings["businessType"], "Tuition centre");
  EXPECT_EQ(settings["address"], "12 Temple Road, Kandy");
  // The stored account gets the phone; the signed-in profile keeps its copy until the next sign-in.
  EXPECT_EQ(ok("getProfile")["phone"], "+94771234567");
  EXPECT_EQ(ok("authStatus")["user"]["phone"], "");
  EXPECT_EQ(count("security_audit WHERE action='initial_setup_completed' AND class_id=''"), 1);

  // Done once: a second attempt is refused whatever it sends.
  EXPECT_EQ(refused("completeInitialSetup", Json::object()),
            "Initial setup is already complete. Edit your details in Settings or My profile.");
}

TEST_F(InitialSetupTest, ChecksRunInOrder) {
  sign_up_owner();
  const struct {
    const char* member;
    Json value;
    const char* text;
  } cases[] = {
      {"phone", "", "VALIDATION: Phone is required."},
      {"phone", "0771234567", "VALIDATION: Choose a country and enter a valid international phone number."},
      {"phoneCountry", "IN", "VALIDATION: Phone number does not match the selected country."},
      {"country", "lk", "Choose a valid country."},
      {"country", nullptr, "Choose a valid country."},
      {"businessType", "   ", "Enter a business type of up to 100 characters."},
      {"businessType", std::string(101, 'b'), "Enter a business type of up to 100 characters."},
      {"address", std::string(1001, 'a'), "Address must be at most 1,000 characters."},
  };
  // Each case spoils one member of otherwise valid details. All cases share one account, which
  // works only while every one is refused: an accepted case would make the later ones answer that
  // setup is already complete.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    Json input = details();
    input[c.member] = c.value;
    EXPECT_EQ(refused("completeInitialSetup", input), c.text);
  }
  EXPECT_EQ(ok("workspaceSecurityStatus")["setupRequired"], true);
  EXPECT_EQ(count("security_audit"), 0);

  Json edges = details();
  // 104 characters go in and 100 remain after trimming, so the limit applies to the trimmed text;
  // 101 is refused above.
  edges["businessType"] = "  " + std::string(100, 'b') + "  ";
  edges["address"] = "";
  const Json status = ok("completeInitialSetup", edges);
  EXPECT_EQ(status["setup"]["businessType"], std::string(100, 'b'));
  EXPECT_EQ(setting("institute_address"), "");
}

TEST_F(InitialSetupTest, StaffSetupLeavesTheInstituteSettingsAndEachUserHasTheirOwn) {
  sign_up_owner();
  add_staff();
  ok("signOut");
  sign_in("staff@example.com");
  EXPECT_EQ(ok("completeInitialSetup", details())["setupRequired"], false);
  EXPECT_EQ(setting("institute_phone"), "<none>");
  EXPECT_EQ(ok("getProfile")["phone"], "+94771234567");
  ok("signOut");
  sign_in("owner@example.com");
  // The staff member's finished setup doesn't count for the owner, whose own record is still
  // missing.
  EXPECT_EQ(ok("workspaceSecurityStatus")["setupRequired"], true);
}

constexpr const char* kConflict = "CONFLICT: A matching record already exists or a related record is missing.";

TEST_F(InitialSetupTest, AFailedCommitSavesNothing) {
  const Json owner = sign_up_owner();
  // The trigger adds a row pointing at a user that doesn't exist. Because the foreign key is
  // deferred, each statement succeeds and only the commit fails.
  ASSERT_TRUE(
      execute_script(
          db(),
          "CREATE TABLE dangling(user_id TEXT REFERENCES users(id) DEFERRABLE INITIALLY DEFERRED);"
          "CREATE TRIGGER dangle AFTER INSERT ON security_audit BEGIN INSERT INTO dangling VALUES('nobody'); END;")
          .has_value());
  // The coded words every other write answers, not the database engine's own.
  EXPECT_EQ(refused("completeInitialSetup", details()), kConflict);
  // SQLite leaves the transaction open when a deferred key fails the commit, so autocommit is back
  // at 1 only after a rollback.
  EXPECT_EQ(sqlite3_get_autocommit(db()), 1);
  EXPECT_EQ(setting("initial_setup:" + owner["id"].get<std::string>()), "<none>");
  EXPECT_EQ(setting("institute_phone"), "<none>");
  EXPECT_EQ(ok("getProfile")["phone"], "");
  EXPECT_EQ(count("security_audit"), 0);
}

TEST_F(InitialSetupTest, SavedDetailsThatAreNotJsonAreReported) {
  const Json owner = sign_up_owner();
  ASSERT_TRUE(execute(db(), "INSERT INTO settings(key,value) VALUES(?,'{not json')",
                      {"initial_setup:" + owner["id"].get<std::string>()})
                  .has_value());
  EXPECT_EQ(refused("workspaceSecurityStatus"), "Saved setup details are invalid.");
  // Unreadable saved details also block a new setup instead of being overwritten.
  EXPECT_EQ(refused("completeInitialSetup", details()), "Saved setup details are invalid.");
}

}  // namespace
}  // namespace quill
