// Institute settings through the router: defaults, the checks in their order, cutting and
// upper-casing, and the all-or-nothing save.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/settings.h"
#include "db/sql.h"
#include "security/owner_gate.h"
#include "support/router_fixture.h"

namespace quill {
namespace {

// A set of values that passes the checks; tests change single members, so a refusal can be traced
// to that change. The currency differs from the default LKR, and address, region, country and
// postal code are left out on purpose.
Json valid_input() {
  return Json{{"instituteName", "Lotus Academy"}, {"language", "en"},         {"dateFormat", "dmy"},
              {"accent", "teal"},                 {"numberLocale", "en-LK"},  {"timeZone", "Asia/Colombo"},
              {"currency", "USD"},                {"contactEmail", ""},       {"website", ""},
              {"phone", "+94771234567"},          {"phoneCountry", "LK"},     {"city", "Kandy"}};
}

class SettingsTest : public testing::RouterFixture {
 protected:
  // Settings can be changed by an owner only, so each test begins with one signed up.
  void SetUp() override { sign_up_owner(); }
};

TEST_F(SettingsTest, ANewDatabaseAnswersTheDefaults) {
  const Json settings = ok("getSettings");
  // The id belongs to this one database, so it is read from the stored settings and put into the
  // expected text.
  const std::string installation = setting("installation_id");
  // Comparing the whole text also catches an added or missing member and a changed type, such as
  // "true" in place of true.
  EXPECT_EQ(settings.dump(),
            R"({"accent":"violet","address":"","businessType":"Education institute","city":"","contactEmail":"","country":"","currency":"LKR","currencyIsDefault":true,"dateFormat":"system","installationId":")" +
                installation +
                R"(","instituteName":"Quillstead","language":"en","numberLocale":"system","phone":"","phoneCountry":"","postalCode":"","region":"","timeZone":"system","website":""})");
}

TEST_F(SettingsTest, SavingTrimsCutsUpperCasesAndDefaultsMissingMembers) {
  Json input = valid_input();
  // Shows that trimming comes before cutting. Cut first, the 180 characters would include the two
  // leading spaces and leave 178 letters.
  input["instituteName"] = "  " + std::string(200, 'n') + "  ";
  input["currency"] = "  lkr ";
  input["language"] = " si ";
  input["address"] = std::string(250, 'a');
  input["city"] = 42;  // not a string: stored as its default
  // A save replaces the whole configuration: a member that is left out goes back to its default.
  input.erase("phone");
  const Json saved = ok("saveSettings", input);
  EXPECT_EQ(saved["instituteName"], std::string(180, 'n'));
  EXPECT_EQ(saved["currency"], "LKR");
  // The flag tells whether a currency was chosen, not whether it equals the default: LKR is stored
  // here and the answer is still false.
  EXPECT_EQ(saved["currencyIsDefault"], false);
  EXPECT_EQ(saved["language"], "si");
  EXPECT_EQ(saved["address"], std::string(240, 'a'));
  EXPECT_EQ(saved["city"], "");
  EXPECT_EQ(saved["phone"], "");
  EXPECT_EQ(setting("institute_phone"), "");
  EXPECT_EQ(setting("currency"), "LKR");
  EXPECT_EQ(saved["businessType"], "Education institute");
  // The answer to a save must be what a later read gives.
  EXPECT_EQ(ok("getSettings"), saved);

  // Characters, not bytes, are kept: 180 Sinhala letters are three bytes each.
  std::string sinhala;
  for (int i = 0; i < 185; ++i) sinhala += "\xE0\xB6\x85";
  input["instituteName"] = sinhala;
  // 185 letters take 555 bytes and are cut to 180 letters, or 540 bytes. A cut by bytes would have
  // kept 60 letters.
  EXPECT_EQ(ok("saveSettings", input)["instituteName"].get<std::string>().size(), 180u * 3);

  // Full upper-casing: the long s upper-cases to S.
  input["currency"] = "\xC5\xBF" "ek";
  // Upper-casing ASCII letters alone would leave the long s in place, and the code would be
  // refused as unknown. The literal above is split because "e" is a hex digit and would be read as
  // part of the escape.
  EXPECT_EQ(ok("saveSettings", input)["currency"], "SEK");
}

TEST_F(SettingsTest, EachCheckRefusesInOrderAndLeavesTheStoredConfiguration) {
  // A stored configuration that differs from the defaults, so that a refusal which reset the
  // settings would be noticed.
  const Json before = ok("saveSettings", valid_input());
  const struct {
    const char* member;
    Json value;
    const char* text;
  } cases[] = {
      {"instituteName", " \t ", "Institute name is required."},
      {"instituteName", nullptr, "Institute name is required."},
      {"language", "fr", "Choose a valid language."},
      {"language", "default", "Choose a valid language."},
      {"dateFormat", "DMY", "Choose a valid date format."},
      {"accent", "Violet", "Choose a valid accent color."},
      {"numberLocale", "e", "Choose a supported number format."},
      {"numberLocale", "en_US", "Choose a supported number format."},
      {"numberLocale", "en-", "Choose a supported number format."},
      {"numberLocale", "-en", "Choose a supported number format."},
      {"numberLocale", "", "Choose a supported number format."},
      {"numberLocale", "abcdefghi", "Choose a supported number format."},
      {"timeZone", "asia/colombo", "Choose a valid time zone."},
      {"timeZone", "Mars/Olympus", "Choose a valid time zone."},
      {"timeZone", "localtime", "Choose a valid time zone."},
      {"currency", "XYZ", "Choose a valid currency."},
      {"currency", "", "Choose a valid currency."},
      {"contactEmail", "office@", "Enter a valid email address."},
      {"website", "HTTP://lotus.example", "Website must start with http:// or https://."},
      {"website", "lotus.example", "Website must start with http:// or https://."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.member) + "=" + c.value.dump());
    Json input = valid_input();
    input[c.member] = c.value;
    EXPECT_EQ(refused("saveSettings", input), c.text);
    // Read after each case, so a partial write is reported under the value that caused it.
    EXPECT_EQ(ok("getSettings"), before);
  }
  // Several faults: the earliest check answers.
  Json several = valid_input();
  // The faults are set in another order than they are checked. Accent also comes first by name, so
  // the answer about the language follows the order of the checks and not that of the members.
  several["accent"] = "pink";
  several["currency"] = "XYZ";
  several["language"] = "fr";
  EXPECT_EQ(refused("saveSettings", several), "Choose a valid language.");
}

TEST_F(SettingsTest, AcceptedEdgeValues) {
  const struct {
    const char* member;
    const char* value;
  } cases[] = {
      {"numberLocale", "en"},     {"numberLocale", "ta-IN"},         {"numberLocale", "de-CH-1996"},
      {"numberLocale", "system"}, {"timeZone", "system"},            {"timeZone", "US/Eastern"},
      {"website", "http://"},     {"website", "https://x.example"}, {"currency", "kwd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.member) + "=" + c.value);
    Json input = valid_input();
    input[c.member] = c.value;
    ok("saveSettings", input);
  }
  // The email is only checked: the stored text keeps its letter case.
  Json input = valid_input();
  input["contactEmail"] = " Office@Lotus.Example ";
  ok("saveSettings", input);
  EXPECT_EQ(setting("contact_email"), "Office@Lotus.Example");
}

TEST_F(SettingsTest, AFailedWriteOrCommitRollsTheWholeSaveBack) {
  // Puts the rows in place, so the next save updates them and sets off the UPDATE triggers below.
  const Json before = ok("saveSettings", valid_input());
  Json changed = valid_input();
  changed["instituteName"] = "Changed";
  changed["accent"] = "coral";

  // A write in the middle fails.
  ASSERT_TRUE(
      execute_script(
          db(),
          "CREATE TRIGGER no_city BEFORE UPDATE ON settings WHEN NEW.key='city' BEGIN SELECT RAISE(FAIL,'city is "
          "frozen'); END;")
          .has_value());
  // RAISE(FAIL) stops the statement but keeps what was written before it, so the old name returns
  // only if the whole transaction is rolled back. The trigger's own text doesn't reach the user.
  EXPECT_EQ(refused("saveSettings", changed), "A matching record already exists or a related record is missing.");
  EXPECT_EQ(ok("getSettings"), before);
  // Removed so that the next save gets past its writes and fails at the commit.
  ASSERT_TRUE(execute_script(db(), "DROP TRIGGER no_city;").has_value());

  // The commit itself fails (a deferred reference is still missing at commit time).
  ASSERT_TRUE(
      execute_script(db(),
                     "CREATE TABLE dangling(user_id TEXT REFERENCES users(id) DEFERRABLE INITIALLY DEFERRED);"
                     "CREATE TRIGGER dangle AFTER UPDATE ON settings WHEN NEW.key='accent' BEGIN INSERT INTO dangling "
                     "VALUES('nobody'); END;")
          .has_value());
  EXPECT_EQ(refused("saveSettings", changed), "A matching record already exists or a related record is missing.");
  // When a deferred reference is broken, SQLite refuses the COMMIT and leaves the transaction
  // open, so an explicit rollback is needed before the connection can be used again.
  EXPECT_EQ(sqlite3_get_autocommit(db()), 1) << "the connection was left inside a transaction";
  EXPECT_EQ(ok("getSettings"), before);
  // The row the trigger inserted belongs to the same transaction and must be gone too.
  EXPECT_EQ(count("dangling"), 0);
}

TEST_F(SettingsTest, OnlyASessionWithTheOwnerRolePassesTheOwnerGate) {
  Repository repository;
  // No session, a session without a role, another role, the right word in the wrong case, and a
  // list that contains the right word: the role must be exactly the string "owner".
  const Json sessions[] = {Json(nullptr), Json::object(), Json{{"role", "staff"}}, Json{{"role", "Owner"}},
                           Json{{"role", Json::array({"owner"})}}};
  for (const Json& session : sessions) {
    SCOPED_TRACE(session.dump());
    // The null entry stands for no session at all, which differs from a session holding an empty
    // object.
    repository.session = session.is_null() ? std::optional<Json>() : std::optional<Json>(session);
    auto refusal = require_owner(repository);
    ASSERT_FALSE(refusal.has_value());
    EXPECT_EQ(refusal.error(), "Only the owner can change institute settings.");
  }
  // The same repository passes once the role fits, so the refusals above came from the session
  // alone.
  repository.session = Json{{"role", "owner"}};
  EXPECT_TRUE(require_owner(repository).has_value());
}

}  // namespace
}  // namespace quill
