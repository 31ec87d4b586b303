// The billing clock, the month check and the months a student owes.
#include "fees/billing_periods.h"

#include <gtest/gtest.h>

#include "academic/records_fixture.h"

namespace quill {
namespace {

using testing::utc;

TEST(ParseMonth, AcceptsOnlyFourDigitsAHyphenAndATwoDigitMonth) {
  auto month = parse_month("2024-02");
  ASSERT_TRUE(month.has_value());
  EXPECT_EQ(*month, date::year{2024} / date::February / date::day{1});
  EXPECT_TRUE(parse_month("0000-12").has_value());
  EXPECT_TRUE(parse_month("9999-01").has_value());
  // The other forms are close misses. "+024-02" and "2024-1a" have the right length and the hyphen
  // in place, so neither a length check nor a lenient number parser would do. The last text uses
  // full-width digits, which are not ASCII.
  for (const char* text : {"2024-2", "2024-13", "2024-00", "2024-02-01", "24-02", " 2024-02", "2024-02 ", "",
                           "+024-02", "2024/02", "2024-1a", "２０２４-02"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_month(text), std::unexpected(std::string("VALIDATION: Choose a valid month.")));
  }
}

class BillingTest : public testing::RecordsFixture {
 protected:
  // Takes the repository lock on the first call and keeps it in lock_, so later calls in a test
  // reuse it. The tests call release() before they change the settings again.
  Repository& repository() {
    if (!lock_) lock_.emplace(*lock_repository(*state_));
    return **lock_;
  }
  void release() { lock_.reset(); }
  // Only a string end is stored. The default null becomes SQL NULL, which is an open period. A
  // failed ASSERT here leaves just this helper, and the test carries on.
  void add_period(const std::string& student, const std::string& klass, const std::string& start,
                  const Json& end = nullptr) {
    static int next = 0;
    auto inserted = execute(db(), "INSERT INTO billing_periods VALUES(?,?,?,?,?)",
                            {"p" + std::to_string(++next), student, klass, start,
                             end.is_string() ? SqlValue(end.get<std::string>()) : SqlValue(nullptr)});
    ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
  }
  // Writes the charge row directly, so a test can put one in a month that no period covers.
  // created_by is the first user found, so at least one user must exist.
  void add_charge(const std::string& student, const std::string& klass, const std::string& month) {
    static int next = 0;
    auto owner = rows("SELECT id FROM users LIMIT 1");
    auto inserted = execute(db(),
                            "INSERT INTO fee_charges(id,student_id,class_id,month,amount_minor,currency,created_at,"
                            "created_by) VALUES(?,?,?,?,100,'LKR','t',?)",
                            {"ch" + std::to_string(++next), student, klass, month,
                             owner[0]["id"].get<std::string>()});
    ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
  }

  std::optional<RepositoryLock> lock_;
};

TEST_F(BillingTest, TheCurrentMonthIsDecidedInTheBillingZone) {
  // 19:00 UTC on 31 January is already 00:30 on 1 February in Colombo (UTC+5:30), but still 14:00
  // on 31 January in New York (UTC-5).
  const auto instant = utc(2024, 1, 31, 19);
  set_billing("Asia/Colombo", "2024-01");
  EXPECT_EQ(current_billing_month(repository(), instant), "2024-02");
  release();
  set_billing("America/New_York", "2024-01");
  EXPECT_EQ(current_billing_month(repository(), instant), "2024-01");
  release();
  set_billing("Mars/Olympus", "2024-01");
  EXPECT_EQ(current_billing_month(repository(), instant),
            std::unexpected(std::string("Invalid billing timezone.")));
  // The zone is read back as stored. It is refused only when a month has to be worked out from it.
  EXPECT_EQ(billing_time_zone(repository()).value(), "Mars/Olympus");
  release();
  // Without the settings row there is no default zone or start month: both reads report the
  // database error.
  ASSERT_TRUE(execute(db(), "DELETE FROM billing_settings").has_value());
  EXPECT_EQ(current_billing_month(repository(), instant),
            std::unexpected(std::string("DATABASE: Database operation failed. Please retry.")));
  EXPECT_EQ(billing_start_month(repository()),
            std::unexpected(std::string("DATABASE: Database operation failed. Please retry.")));
}

TEST_F(BillingTest, BillableMonthsRunFromTheLaterStartToTheEarlierEnd) {
  set_billing("UTC", "2024-03");
  const std::string ann = add_student("Ann");
  const std::string other = add_student("Other");
  const std::string a = add_class("A");
  const std::string b = add_class("B");
  const std::string c = add_class("C");
  const std::string d = add_class("D");
  add_period(ann, a, "2024-01");                // open: billed from the billing start
  add_period(ann, b, "2024-04", "2024-04");     // one month
  add_period(ann, c, "2023-10", "2024-02");     // ended before billing began
  add_period(ann, d, "2024-07");                // not begun yet
  add_period(other, a, "2024-03");              // someone else's
  add_charge(ann, b, "2024-09");                // issued ahead of time
  add_charge(ann, b, "2023-11");                // before the billing start
  add_charge(ann, b, "2024-04");                // already counted by its period

  auto months = billable_months(repository(), ann, "2024-06");
  ASSERT_TRUE(months.has_value()) << months.error();
  // Class A starts at the later of 2024-01 and 2024-03 and stops at the month asked for, 2024-06.
  // Charges count even outside that range, so B has 2023-11 and 2024-09. Its 2024-04 comes from
  // both a period and a charge but stands once in the set.
  const std::set<BillableMonth> expected{{a, "2024-03"}, {a, "2024-04"}, {a, "2024-05"}, {a, "2024-06"},
                                         {b, "2023-11"}, {b, "2024-04"}, {b, "2024-09"}};
  EXPECT_EQ(*months, expected);

  // The open period from 2024-07 adds nothing yet, but already covers its months.
  EXPECT_EQ(period_covers_month(repository(), ann, d, "2024-08"), true);
  EXPECT_EQ(period_covers_month(repository(), ann, d, "2024-06"), false);
  EXPECT_EQ(period_covers_month(repository(), ann, c, "2024-03"), false);
  // The billing start plays no part here: 2023-10 is covered although billing begins in 2024-03.
  EXPECT_EQ(period_covers_month(repository(), ann, c, "2023-10"), true);
  EXPECT_EQ(period_covers_month(repository(), ann, b, "2024-05"), false);

  // An unknown student is not an error and simply owes no months.
  auto nothing = billable_months(repository(), "no such student", "2024-06");
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE(nothing->empty());
}

TEST_F(BillingTest, TheWalkCrossesYearsAndStopsAtTheLastMonth) {
  set_billing("UTC", "2024-11");
  const std::string ann = add_student("Ann");
  const std::string a = add_class("A");
  const std::string b = add_class("B");
  add_period(ann, a, "2024-11");
  add_period(ann, b, "9999-11");
  // 9999-12 is the last month that four year digits can hold, so the walk must end there without
  // needing a next month.
  auto months = billable_months(repository(), ann, "9999-12");
  ASSERT_TRUE(months.has_value());
  EXPECT_TRUE(months->contains({a, "2025-01"}));
  EXPECT_TRUE(months->contains({a, "9999-12"}));
  EXPECT_TRUE(months->contains({b, "9999-12"}));
  // The set sorts by class id before month, so its last entry belongs to whichever class has the
  // greater id. Both classes end at 9999-12, so the check holds either way.
  EXPECT_EQ(months->rbegin()->second, "9999-12");
  // Every month from 2024-11 to 9999-12 of class A, plus two of class B.
  EXPECT_EQ(months->size(), static_cast<std::size_t>((9999 - 2024) * 12 + 2 + 2));
}

}  // namespace
}  // namespace quill
