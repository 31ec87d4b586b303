// Fee rates against a real database: the rate in force for a month, replacing a key with its
// audit rows, and a new class's default fee.
#include <gtest/gtest.h>

#include "academic/class_fixture.h"
#include "fees/rates.h"

namespace quill::testing {
namespace {

// Checks fee rates end to end: a test writes rates for one class and one student, then reads them
// back through effective_fee_rate or as raw table rows. A rate is keyed by class, month and an
// optional student, and a missing student means the rate of the whole class. The later tests go
// through set_class_default_fee, which picks the month itself from an instant and the billing time
// zone. Who is signed in matters to the writes, so several tests change the session before they
// call.
class Rates : public InstituteFixture {
 protected:
  void SetUp() override {
    InstituteFixture::SetUp();
    sql("INSERT INTO classes(id,name,created_at) VALUES('class-1','Algebra','')");
    student_ = add_student("Stella Student", "AAAA");
  }

  // A fatal assertion in here ends this helper and not the test that called it, which goes on with
  // its next line.
  void write(std::optional<std::string_view> student, std::string_view month, std::optional<std::int64_t> amount) {
    auto written = set_fee_rate(repo(), student, "class-1", month, amount, std::string_view("LKR"), "Test");
    ASSERT_TRUE(written.has_value()) << written.error();
  }

  // The result has two layers: the outer one says whether the query worked, the inner one whether
  // a rate exists. Both empty cases come back as a null Json, but a failed query also fails the
  // test.
  Json in_force(std::string_view month) {
    auto rate = effective_fee_rate(db(), "class-1", student_, month);
    EXPECT_TRUE(rate.has_value()) << rate.error();
    return rate.has_value() && rate->has_value() ? **rate : Json();
  }

  std::string student_;
};

// The student's row is preferred even when a class row is newer: in 2024-10 the class rate of 2500
// from 2024-09 is the latest, yet 1500 from 2024-06 applies. Before 2024-06 the student has no
// rate in effect, so 2024-03 gives the class's 2000.
TEST_F(Rates, AStudentRateInEffectWinsOverEveryClassRate) {
  write(std::nullopt, "2024-01", 2000);
  write(student_, "2024-06", 1500);
  write(std::nullopt, "2024-09", 2500);

  EXPECT_TRUE(in_force("2023-12").is_null());
  EXPECT_EQ(in_force("2024-03")["amount_minor"], 2000);
  EXPECT_EQ(in_force("2024-06")["amount_minor"], 1500);
  EXPECT_EQ(in_force("2024-10")["amount_minor"], 1500);
  // Another student sees only the class rates.
  auto other = effective_fee_rate(db(), "class-1", std::string_view("someone-else"), "2024-10");
  ASSERT_TRUE(other.has_value() && other->has_value());
  EXPECT_EQ((**other)["amount_minor"], 2500);
}

TEST_F(Rates, ANullAmountEndsTheFeeWithoutFallingBackToAnOlderRow) {
  write(std::nullopt, "2024-01", 2000);
  // A missing amount is stored as a row of its own. For 2024-07 that row is the latest in effect,
  // so the answer is a rate without an amount and not the 2000 from January.
  write(std::nullopt, "2024-05", std::nullopt);
  const Json rate = in_force("2024-07");
  EXPECT_EQ(rate["effective_month"], "2024-05");
  EXPECT_FALSE(rate_has_amount(rate));
  EXPECT_TRUE(rate_has_amount(in_force("2024-02")));
}

TEST_F(Rates, RewritingAKeyReplacesTheRowAndAuditsBothWrites) {
  write(student_, "2024-06", 1500);
  const Json first = rows("SELECT * FROM fee_rates")[0];
  // The clock moves so that the second audit row gets a known, later created_at, which the ORDER
  // BY below relies on. The 250 ms must come out as .250 in the stored text.
  set_now(utc(2026, 1, 15, 6, 0, 0) + 250ms);
  write(student_, "2024-06", 1800);

  const Rows rates = rows("SELECT * FROM fee_rates");
  ASSERT_EQ(rates.size(), 1u);
  // A new id shows that the old row was removed and another inserted, not updated in place.
  EXPECT_NE(rates[0]["id"], first["id"]);
  EXPECT_EQ(rates[0]["amount_minor"], 1800);

  const Rows audit = rows("SELECT * FROM fee_rate_audit ORDER BY created_at");
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0]["before_json"], "[]");
  // before_json is an array of the rows that were replaced, empty for a first write. It is
  // compared as parsed JSON, so key order does not matter here, while after_json below is compared
  // as exact text.
  EXPECT_EQ(Json::parse(audit[1]["before_json"].get<std::string>()), Json::array({first}));
  EXPECT_EQ(audit[1]["after_json"], R"({"amount_minor":1800,"currency":"LKR"})");
  EXPECT_EQ(audit[1]["created_at"], "2026-01-15T06:00:00.250+00:00");
  EXPECT_EQ(audit[1]["student_id"], student_);
  EXPECT_EQ(audit[1]["effective_month"], "2024-06");
  EXPECT_EQ(audit[1]["created_by"], owner_id_);

  EXPECT_TRUE(*student_rate_exists(db(), student_, "class-1"));
  EXPECT_FALSE(*student_rate_exists(db(), student_, "class-2"));
}

TEST_F(Rates, WithoutASignedInUserTheWriteFailsAndItsTransactionLeavesNothing) {
  repo().session.reset();
  {
    // The block ends without a commit, so the counts after it see what remains once the
    // transaction is gone.
    auto transaction = Transaction::begin(db());
    ASSERT_TRUE(transaction.has_value());
    EXPECT_EQ(set_fee_rate(repo(), std::nullopt, "class-1", "2024-01", 100, std::nullopt, "Test").error(),
              "Sign in to continue.");
  }
  EXPECT_EQ(count("fee_rates"), 0);
  EXPECT_EQ(count("fee_rate_audit"), 0);
}

TEST_F(Rates, NextMonth) {
  EXPECT_EQ(next_month("2024-12"), "2025-01");
  EXPECT_EQ(next_month("2025-01"), "2025-02");
  // The year keeps its four digits, leading zero included; months are compared as text elsewhere
  // in these tests.
  EXPECT_EQ(next_month("0999-09"), "0999-10");
}

TEST_F(Rates, ANewClassWithoutAFeeGetsANullRateInTheCurrentBillingMonthWithoutTheOwner) {
  // Staff may set the fee of a new class, which the missing stored class in the call stands for.
  // Changing a stored class's fee needs the owner.
  sign_in_as_staff();
  // Still December in UTC, already January in the billing zone.
  auto written = set_class_default_fee(repo(), "class-1", std::nullopt, std::nullopt, std::nullopt,
                                       utc(2025, 12, 31, 20));
  ASSERT_TRUE(written.has_value()) << written.error();
  const Rows rates = rows("SELECT effective_month,amount_minor,currency,student_id FROM fee_rates");
  ASSERT_EQ(rates.size(), 1u);
  EXPECT_EQ(rates[0], (Json{{"amount_minor", nullptr}, {"currency", nullptr}, {"effective_month", "2026-01"},
                            {"student_id", nullptr}}));
  EXPECT_EQ(rows("SELECT reason FROM fee_rate_audit")[0]["reason"], "Class default fee");
}

TEST_F(Rates, AnUnusableBillingZoneFailsTheDefaultFee) {
  // The zone is needed to turn the instant into a month, so an unknown one stops the call before a
  // row is written.
  sql("UPDATE billing_settings SET time_zone='Mars/Olympus'");
  EXPECT_EQ(set_class_default_fee(repo(), "class-1", std::nullopt, 100, std::string_view("LKR"), utc(2026, 1, 1)).error(),
            "Invalid billing timezone.");
  EXPECT_EQ(count("fee_rates"), 0);
}

TEST_F(Rates, AStoredClassChangesItsRateOnlyWhenFeeOrCurrencyChanged) {
  const Json stored{{"fee_minor", 1000}, {"fee_currency", "LKR"}};
  sign_in_as_staff();
  // Fee and currency both equal the stored ones, so nothing is written and staff are not refused.
  EXPECT_TRUE(set_class_default_fee(repo(), "class-1", stored, 1000, std::string_view("LKR"), utc(2026, 1, 1)));
  // The fee is the same but the currency is gone, and that alone counts as a change.
  EXPECT_EQ(set_class_default_fee(repo(), "class-1", stored, 1000, std::nullopt, utc(2026, 1, 1)).error(),
            "FORBIDDEN: Only the owner can correct fees or backdate payments.");
  // A stored null and an absent value count as equal, so this is no change either.
  EXPECT_TRUE(set_class_default_fee(repo(), "class-1", Json{{"fee_minor", nullptr}, {"fee_currency", nullptr}},
                                    std::nullopt, std::nullopt, utc(2026, 1, 1)));
  EXPECT_EQ(count("fee_rates"), 0);

  sign_in(owner_id_, "owner");
  EXPECT_TRUE(set_class_default_fee(repo(), "class-1", stored, 900, std::string_view("LKR"), utc(2026, 1, 1)));
  // A changed fee starts in the month after the current one, February for a call on 1 January,
  // whereas a new class's fee starts in the current month.
  EXPECT_EQ(rows("SELECT effective_month FROM fee_rates")[0]["effective_month"], "2026-02");
}

}  // namespace
}  // namespace quill::testing
