// Accounts through the router: sign-up, sign-in with its lock-out, the remembered session,
// profile and password changes.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>

#include "db/sql.h"
#include "security/accounts.h"
#include "support/router_fixture.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

// Runs the account operations through the router and checks the exact answers together with the
// rows and settings they leave in the database. Sign-up and sign-in fill the session and the
// remembered_user setting; restart() drops what is held in memory, which separates stored state
// from state that ends with the process. Time moves only when a test advances the fixture's
// clock_, so the lock-out can be checked to the second. Several tests write to the users table
// directly to set up rows that the operations would not produce.
constexpr const char* kIncorrect = "Incorrect email or password.";
constexpr const char* kTooMany = "Too many attempts. Try again in 30 seconds.";

class AccountsTest : public testing::RouterFixture {
 protected:
  // The account exists and only the password is wrong, so each use counts as a failure towards the
  // lock-out.
  Json wrong_sign_in() { return Json{{"email", "owner@example.com"}, {"password", "not the password"}}; }
  Json right_sign_in() { return Json{{"email", "owner@example.com"}, {"password", kPassword}}; }
};

// The input has outer spaces and mixed case on purpose: the name comes back trimmed, the email
// trimmed and in lower case. The whole profile is compared as text, so an added or renamed member
// fails here.
TEST_F(AccountsTest, SignUpAnswersTheProfileAndSignsTheOwnerIn) {
  EXPECT_EQ(ok("authStatus").dump(), R"({"setupRequired":true,"user":null})");
  const Json profile = ok("signUp", {{"name", "  Olivia Owner  "},
                                     {"email", " Owner@Example.COM "},
                                     {"password", kPassword},
                                     {"confirmPassword", kPassword}});
  const std::string id = profile["id"];
  EXPECT_EQ(id.size(), 36u);
  // In the 36-character text form of a UUID, index 14 is the version digit (8 + 1 + 4 + 1
  // characters come before it), so this asks for a random, version 4 id.
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(profile.dump(),
            R"({"created_at":"2026-03-04T05:06:07+00:00","email":"owner@example.com","id":")" + id +
                R"(","language":"default","name":"Olivia Owner","numberLocale":"default","phone":"","phoneCountry":"","picture":"","role":"owner"})");
  EXPECT_EQ(ok("authStatus").dump(), R"({"setupRequired":false,"user":)" + profile.dump() + "}");
  // The id is what a later start uses to sign the same user in again.
  EXPECT_EQ(setting("remembered_user"), id);

  // The password is stored only as a salted hash.
  auto row = query_rows(db(), "SELECT password_salt,password_hash FROM users");
  ASSERT_TRUE(row && row->size() == 1);
  // Both are hexadecimal text, two characters a byte: 32 characters are a 16-byte salt and 128 are
  // a 64-byte hash.
  EXPECT_EQ((*row)[0]["password_salt"].get<std::string>().size(), 32u);
  EXPECT_EQ((*row)[0]["password_hash"].get<std::string>().size(), 128u);
}

// An input can break several rules, and the answer names the first in order: the first case has a
// blank name, a bad email and a short password, and is told about the name. The number 12345678
// has eight digits but is refused because it is not text. A confirmPassword of null counts as
// given and so does not match.
TEST_F(AccountsTest, SignUpChecksRunInOrderAndRefuseASecondAccount) {
  const struct {
    Json input;
    const char* text;
  } cases[] = {
      {Json{{"name", "   "}, {"email", "bad"}, {"password", "x"}}, "Name is required."},
      {Json{{"name", "A"}, {"email", "a@b"}, {"password", "x"}}, "Enter a valid email address."},
      {Json{{"name", "A"}, {"email", "a@b.c"}, {"password", "1234567"}}, "Password must have 8 to 256 characters."},
      {Json{{"name", "A"}, {"email", "a@b.c"}, {"password", 12345678}}, "Password must have 8 to 256 characters."},
      {Json{{"name", "A"}, {"email", "a@b.c"}, {"password", "12345678"}, {"confirmPassword", "12345679"}},
       "Passwords do not match."},
      {Json{{"name", "A"}, {"email", "a@b.c"}, {"password", "12345678"}, {"confirmPassword", nullptr}},
       "Passwords do not match."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.dump());
    EXPECT_EQ(refused("signUp", c.input), c.text);
  }
  // None of the refused attempts may leave a row behind, since one row is enough to close sign-up
  // for good.
  EXPECT_EQ(count("users"), 0);

  // Without a confirmation nothing is compared.
  ok("signUp", {{"name", "A"}, {"email", "a@b.c"}, {"password", "12345678"}});
  ok("signOut");
  // Sign-up makes an owner, so once an account exists nobody may sign up again, whatever the input.
  const std::string refusal =
      "This installation already has an account. Sign in with an account already saved on this computer.";
  EXPECT_EQ(refused("signUp", {{"name", "Mallory"}, {"email", "m@example.com"}, {"password", "12345678"}}), refusal);
  // An empty name would normally be answered with "Name is required."; the check for an existing
  // account comes before the input is looked at.
  EXPECT_EQ(refused("signUp", {{"name", ""}}), refusal);
  EXPECT_EQ(count("users"), 1);
  // A refused sign-up does not sign anybody in either.
  EXPECT_EQ(ok("authStatus")["user"], nullptr);
}

TEST_F(AccountsTest, TheFifthFailureLocksSignInForThirtySeconds) {
  sign_up_owner();
  ok("signOut");
  // The fifth failure still gets the ordinary text; the lock shows from the sixth attempt on.
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(refused("signIn", wrong_sign_in()), kIncorrect);
  }
  // Locked: the right password, an unknown account and an invalid email all get the same text.
  EXPECT_EQ(refused("signIn", right_sign_in()), kTooMany);
  EXPECT_EQ(refused("signIn", {{"email", "nobody@example.com"}, {"password", "x"}}), kTooMany);
  // This email would fail validation, so the lock must be checked before the input is.
  EXPECT_EQ(refused("signIn", {{"email", "not-an-email"}}), kTooMany);
  // At 29 seconds the lock still holds, and one second later, at exactly 30, it is over. The
  // refused attempts in between did not extend it.
  clock_->advance(29s);
  EXPECT_EQ(refused("signIn", right_sign_in()), kTooMany);
  clock_->advance(1s);
  EXPECT_EQ(ok("signIn", right_sign_in())["email"], "owner@example.com");
  ok("signOut");
  // The success set the count back to 0: four more failures do not lock.
  for (int attempt = 1; attempt <= 4; ++attempt) EXPECT_EQ(refused("signIn", wrong_sign_in()), kIncorrect);
  // Had the earlier five failures still counted, this sign-in would be refused with kTooMany.
  ok("signIn", right_sign_in());
}

TEST_F(AccountsTest, OnlyWrongPasswordsAndUnknownAccountsCountAsFailures) {
  sign_up_owner();
  ok("signOut");
  // Three wrong passwords and one unknown account make four failures, one short of the lock. If
  // the four invalid emails below were counted as well, the total would be eight and the last
  // sign-in would be refused.
  for (int attempt = 1; attempt <= 3; ++attempt) EXPECT_EQ(refused("signIn", wrong_sign_in()), kIncorrect);
  EXPECT_EQ(refused("signIn", {{"email", "nobody@example.com"}, {"password", kPassword}}), kIncorrect);
  // Invalid emails are answered but not counted.
  for (const Json& email : {Json("no-at-sign"), Json("a@b"), Json(42), Json(nullptr)}) {
    // A number or null as the email is answered like a malformed text, not as a missing field.
    EXPECT_EQ(refused("signIn", {{"email", email}, {"password", kPassword}}), "Enter a valid email address.");
  }
  // Four failures so far: the right password still signs in, by the stored lower-case email.
  EXPECT_EQ(ok("signIn", {{"email", "  OWNER@example.Com "}, {"password", kPassword}})["role"], "owner");
}

TEST_F(AccountsTest, TheLockOutLivesInMemoryOnly) {
  sign_up_owner();
  ok("signOut");
  for (int attempt = 1; attempt <= 5; ++attempt) refused("signIn", wrong_sign_in());
  EXPECT_EQ(refused("signIn", right_sign_in()), kTooMany);
  // The clock is not advanced, so the sign-in after this can only work because the failure count
  // was lost with the process.
  restart();
  ok("signIn", right_sign_in());
}

TEST_F(AccountsTest, AFailedSignInLeavesTheSignedInUserInPlace) {
  const Json owner = sign_up_owner();
  // The session is replaced on success only. Clearing it before the password is checked would sign
  // the owner out here.
  EXPECT_EQ(refused("signIn", wrong_sign_in()), kIncorrect);
  EXPECT_EQ(ok("authStatus")["user"], owner);
}

TEST_F(AccountsTest, TheRememberedUserComesBackAfterARestartUntilSignOut) {
  const Json owner = sign_up_owner();
  restart();
  EXPECT_EQ(ok("authStatus")["user"], owner);
  ok("signOut");
  // Signing out stores an empty text, which the next start reads as nobody to bring back.
  EXPECT_EQ(setting("remembered_user"), "");
  restart();
  EXPECT_EQ(ok("authStatus")["user"], nullptr);

  // A remembered account deleted outside the application leaves nobody signed in and starts.
  sign_in("owner@example.com");
  // Deleting the row directly leaves remembered_user pointing at an account that no longer exists,
  // which signing out would not do.
  ASSERT_TRUE(execute(db(), "DELETE FROM users").has_value());
  restart();
  EXPECT_EQ(ok("authStatus").dump(), R"({"setupRequired":true,"user":null})");
  // The start tolerates the stale id and leaves it stored.
  EXPECT_EQ(setting("remembered_user"), owner["id"]);
}

// The base input is valid, and each case replaces one member of it, so the answer can be traced to
// that member. The staff account exists to make its email taken; it is given in capitals to show
// that the comparison is made on the lower-case form.
TEST_F(AccountsTest, UpdateProfileChecksInOrderAndReplacesTheSession) {
  const Json owner = sign_up_owner();
  add_staff("staff@example.com");
  const Json base{{"name", "Olive"}, {"email", "olive@example.com"}, {"language", "si"}, {"numberLocale", "en-LK"},
                  {"phone", "+94 77 123"}, {"phoneCountry", "LK"}};
  const struct {
    const char* member;
    Json value;
    const char* text;
  } cases[] = {
      {"name", " ", "Name is required."},
      {"email", "olive@", "Enter a valid email address."},
      {"language", "fr", "Choose a valid language."},
      {"language", "EN", "Choose a valid language."},
      {"numberLocale", "en_US", "Choose a supported number format."},
      {"email", "STAFF@example.com", "An account with this email already exists."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    // A fresh copy, so that a bad value does not carry over into the next case.
    Json input = base;
    input[c.member] = c.value;
    EXPECT_EQ(refused("updateProfile", input), c.text);
  }
  // Equal to the profile from sign-up: a refused update saves none of the valid members that came
  // with the bad one.
  EXPECT_EQ(ok("getProfile"), owner);

  const Json updated = ok("updateProfile", base);
  EXPECT_EQ(updated.dump(), R"({"created_at":"2026-03-04T05:06:07+00:00","email":"olive@example.com","id":")" +
                                owner["id"].get<std::string>() +
                                R"(","language":"si","name":"Olive","numberLocale":"en-LK","phone":"+94 77 123","phoneCountry":"LK","picture":"","role":"owner"})");
  // The session has to be replaced with the saved profile, or authStatus would go on showing the
  // old name and email.
  EXPECT_EQ(ok("authStatus")["user"], updated);

  // Without phoneCountry the stored one stays; "default" is a valid number format for a user.
  Json again = base;
  // Leaving the member out is different from sending an empty one: the update keeps "LK" from the
  // row.
  again.erase("phoneCountry");
  again["numberLocale"] = "default";
  again["language"] = "default";
  const Json kept = ok("updateProfile", again);
  EXPECT_EQ(kept["phoneCountry"], "LK");
  EXPECT_EQ(kept["numberLocale"], "default");
}

TEST_F(AccountsTest, GetProfileReadsTheStoredRowButLeavesTheSession) {
  const Json owner = sign_up_owner();
  // Changes the row behind the application's back, so that row and session differ. getProfile then
  // shows the new name, while authStatus still answers from the session.
  ASSERT_TRUE(execute(db(), "UPDATE users SET name='Renamed Elsewhere'").has_value());
  EXPECT_EQ(ok("getProfile")["name"], "Renamed Elsewhere");
  EXPECT_EQ(ok("authStatus")["user"]["name"], owner["name"]);
}

TEST_F(AccountsTest, ChangePasswordVerifiesTheCurrentOneAndAppliesThePasswordRule) {
  sign_up_owner();
  EXPECT_EQ(refused("changePassword", {{"currentPassword", "wrong"}, {"newPassword", "abcdefgh"}}),
            "Current password is incorrect.");
  // Four characters of four UTF-8 bytes each. The rule counts UTF-16 units, two for each of these,
  // so this is exactly 8 and accepted. Three of them and an "a" make 7 and are refused, although
  // they are 13 bytes long. Eight spaces pass too, so a password is not trimmed.
  const std::string emoji4 = "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80";
  // The "a" after the last escape stands in a literal of its own, because \x80a would be read as
  // one longer hexadecimal escape.
  const struct {
    std::string password;
    bool accepted;
  } rule[] = {
      {"1234567", false}, {"12345678", true}, {std::string(256, 'a'), true}, {std::string(257, 'a'), false},
      {emoji4, true},     {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80" "a", false}, {"        ", true},
  };
  // Follows the password that is in force. An accepted case changes it, and the next call would
  // otherwise fail on currentPassword before the length rule is reached.
  std::string current = kPassword;
  for (const auto& c : rule) {
    SCOPED_TRACE(c.password.size());
    auto answer = call("changePassword",
                       {{"currentPassword", current}, {"newPassword", c.password}, {"confirmPassword", c.password}});
    if (c.accepted) {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ(*answer, true);
      current = c.password;
    } else {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), "Password must have 8 to 256 characters.");
    }
  }
  // No confirmPassword is sent. Sign-up lets that pass, but here a missing confirmation counts as
  // a mismatch.
  EXPECT_EQ(refused("changePassword", {{"currentPassword", current}, {"newPassword", "new password"}}),
            "Passwords do not match.");
  ok("changePassword",
     {{"currentPassword", current}, {"newPassword", "new password"}, {"confirmPassword", "new password"}});
  ok("signOut");
  // The replaced password must stop working; this is a single failure, so the sign-in after it is
  // not locked.
  EXPECT_EQ(refused("signIn", {{"email", "owner@example.com"}, {"password", current}}), kIncorrect);
  ok("signIn", {{"email", "owner@example.com"}, {"password", "new password"}});
}

TEST_F(AccountsTest, StoredCredentialsFromAnotherScryptImplementationVerify) {
  // Salt and hash computed by an independent scrypt (N=16384, r=8, p=1, 64 bytes) over the
  // password and the salt's hexadecimal text.
  const std::string salt = "00112233445566778899aabbccddeeff";
  const std::string hash =
      "ba9c3ef700b6de474b706aea98d13043eda61fb74744cfa3ddc2c124d41d72bbd9133a089140f0b26271c4d8d5d92dcf186b8f3451bcab"
      "31527466fff1000bf8";
  // The row is written directly, so signing in depends on the reference hash and not on one made
  // by the code under test.
  ASSERT_TRUE(execute(db(),
                      "INSERT INTO users(id,name,email,password_salt,password_hash,role,created_at) "
                      "VALUES('u-1','Known','known@example.com',?,?,'owner','2026-01-01T00:00:00+00:00')",
                      {salt, hash})
                  .has_value());
  ok("signIn", {{"email", "known@example.com"}, {"password", "correct horse battery"}});
  ok("signOut");
  // Upper-case hexadecimal and white space around the stored texts are read the same way.
  std::string upper = hash;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The salt enters scrypt as text, so spaces left on it would give a different hash and the
  // sign-in below would fail.
  ASSERT_TRUE(execute(db(), "UPDATE users SET password_hash=?, password_salt=?", {" " + upper + "\n", " " + salt + " "})
                  .has_value());
  ok("signIn", {{"email", "known@example.com"}, {"password", "correct horse battery"}});
  ok("signOut");
  // A stored hash that is not hexadecimal never matches.
  ASSERT_TRUE(execute(db(), "UPDATE users SET password_hash=?", {"zz" + hash.substr(2)}).has_value());
  // The hash keeps its length of 128, so it is refused for its two bad digits. The answer is the
  // ordinary credentials text, not an error about the stored data.
  EXPECT_EQ(refused("signIn", {{"email", "known@example.com"}, {"password", "correct horse battery"}}), kIncorrect);
}

TEST_F(AccountsTest, AProfileFromAnOlderRowFallsBackToDefaults) {
  // Written directly because the operations would not create an account with empty credentials and
  // an empty language.
  ASSERT_TRUE(
      execute(db(),
              "INSERT INTO users(id,name,email,password_salt,password_hash,role,created_at,language,number_locale) "
              "VALUES('u-2','Old','old@example.com','','','staff','2020-01-01T00:00:00+00:00','','')")
          .has_value());
  // Empty texts stay empty; only a missing or non-text column falls back.
  auto row = query_rows(db(), "SELECT id,name,email,role,created_at,123 AS language FROM users");
  ASSERT_TRUE(row.has_value());
  // The query gives language as the number 123 and leaves out number_locale, phone and the rest.
  // That covers both fallbacks: the wrong type and the missing column.
  EXPECT_EQ(user_json((*row)[0]).dump(),
            R"({"created_at":"2020-01-01T00:00:00+00:00","email":"old@example.com","id":"u-2","language":"default","name":"Old","numberLocale":"default","phone":"","phoneCountry":"","picture":"","role":"staff"})");
}

}  // namespace
}  // namespace quill
