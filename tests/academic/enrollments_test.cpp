// Enrolments through the router, with the billing periods each change opens and closes.
#include <gtest/gtest.h>

#include "academic/records_fixture.h"

namespace quill {
namespace {

using testing::utc;

// Each test begins with one student and one class, sets the clock, sends enroll or unenroll, then
// reads the tables by SQL, so a wrong row shows even behind a right answer. A student and class
// keep a single enrolment row that is switched on and off, while billing_periods gains a row at
// each fresh start. The clock has to be set before the call, as the stored times and months follow
// it.
class EnrollmentsTest : public testing::RecordsFixture {
 protected:
  EnrollmentsTest() {
    set_billing("Asia/Colombo", "2026-01");
    ann_ = add_student("Ann");
    class_ = add_class("Grade 6");
  }
  Json pair() const { return Json{{"studentId", ann_}, {"classId", class_}}; }
  // Ordering by rowid lists periods as they were inserted, so after a second enrolment index 0 is
  // the closed period and index 1 the new one.
  Json periods() {
    return rows("SELECT start_month,end_month FROM billing_periods WHERE student_id=? AND class_id=? ORDER BY rowid",
                {ann_, class_});
  }
  Json enrolment() {
    return rows("SELECT * FROM enrollments WHERE student_id=? AND class_id=?", {ann_, class_});
  }

  std::string ann_;
  std::string class_;
};

TEST_F(EnrollmentsTest, PeriodsOpenAndCloseInTheBillingMonthAcrossAMonthBoundary) {
  // 2026-01-31 18:30 UTC is already February in Colombo (UTC+05:30); 18:29 is not.
  set_now(utc(2026, 1, 31, 18, 29));
  // A second student takes the minute before the boundary, 23:59 on 31 January in Colombo, which
  // leaves Ann without periods until her own enrolment at midnight.
  const std::string bob = add_student("Bob");
  ok("enroll", {{"studentId", bob}, {"classId", class_}});
  EXPECT_EQ(rows("SELECT start_month FROM billing_periods WHERE student_id=?", {bob}),
            Json::parse(R"([{"start_month":"2026-01"}])"));
  set_now(utc(2026, 1, 31, 18, 30));
  EXPECT_EQ(ok("enroll", pair()), (Json{{"active", 1}, {"class_id", class_}, {"student_id", ann_}}));
  EXPECT_EQ(periods(), Json::parse(R"([{"start_month":"2026-02","end_month":null}])"));
  ASSERT_EQ(enrolment().size(), 1u);
  // The stored time stays in UTC, so a January timestamp stands beside a period that starts in
  // February.
  EXPECT_EQ(enrolment()[0]["enrolled_at"], "2026-01-31T18:30:00+00:00");

  // Enrolling again keeps the first enrolment and opens nothing.
  set_now(utc(2026, 2, 10));
  EXPECT_EQ(ok("enroll", pair())["active"], 1);
  EXPECT_EQ(enrolment()[0]["enrolled_at"], "2026-01-31T18:30:00+00:00");
  EXPECT_EQ(periods().size(), 1u);

  // 2026-03-31 19:00 UTC is April in Colombo: the period ends with April.
  set_now(utc(2026, 3, 31, 19));
  EXPECT_EQ(ok("unenroll", pair()), (Json{{"active", 0}, {"class_id", class_}, {"student_id", ann_}}));
  EXPECT_EQ(periods(), Json::parse(R"([{"start_month":"2026-02","end_month":"2026-04"}])"));
  EXPECT_EQ(enrolment()[0]["active"], 0);
  EXPECT_EQ(enrolment()[0]["ended_at"], "2026-03-31T19:00:00+00:00");

  // Back in the same billing month: a closed period ending in it and an open one starting in it.
  set_now(utc(2026, 4, 2));
  ok("enroll", pair());
  // The closed period is neither reopened nor merged, so 2026-04 stands in both rows.
  EXPECT_EQ(periods(), Json::parse(R"([{"start_month":"2026-02","end_month":"2026-04"},
                                      {"start_month":"2026-04","end_month":null}])"));
  // Coming back reuses the enrolment row: enrolled_at moves to the new start and ended_at is
  // cleared, so only billing_periods still shows the earlier stay.
  ASSERT_EQ(enrolment().size(), 1u);
  EXPECT_EQ(enrolment()[0]["active"], 1);
  EXPECT_EQ(enrolment()[0]["enrolled_at"], "2026-04-02T00:00:00+00:00");
  EXPECT_TRUE(enrolment()[0]["ended_at"].is_null());

  // Ending twice closes nothing more.
  set_now(utc(2026, 6, 1));
  ok("unenroll", pair());
  set_now(utc(2026, 7, 1));
  ok("unenroll", pair());
  // The July call finds the enrolment already ended, so both the month and the time stay at June.
  EXPECT_EQ(periods()[1]["end_month"], "2026-06");
  EXPECT_EQ(enrolment()[0]["ended_at"], "2026-06-01T00:00:00+00:00");

  Json listed = rows("SELECT * FROM enrollments WHERE student_id=?", {ann_});
  // The list counts ended enrolments too: Ann's inactive one and Bob's, which is still active.
  EXPECT_EQ(ok("listEnrollments").size(), 2u);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], (Json{{"active", 0}, {"class_id", class_}, {"ended_at", "2026-06-01T00:00:00+00:00"},
                             {"enrolled_at", "2026-04-02T00:00:00+00:00"}, {"student_id", ann_}}));
}

TEST_F(EnrollmentsTest, UnenrollingSomeoneNeverEnrolledChangesNothing) {
  EXPECT_EQ(ok("unenroll", pair())["active"], 0);
  EXPECT_EQ(count("enrollments"), 0);
  EXPECT_EQ(count("billing_periods"), 0);
  // A missing enrolment is accepted, but a class that does not exist is still refused.
  EXPECT_EQ(refused("unenroll", {{"studentId", ann_}, {"classId", "nope"}}), "NOT_FOUND: Record no longer exists.");
}

TEST_F(EnrollmentsTest, RefusalsLeaveEnrolmentsAndPeriodsAsTheyWere) {
  const std::string missing = "NOT_FOUND: Record no longer exists.";
  struct Case {
    const char* what;
    Json input;
    std::string answer;
  };
  // The first four inputs are refused for their shape, the rest for ids that match no record. The
  // trailing blank shows that ids are compared as sent, without trimming.
  const std::vector<Case> cases = {
      {"null", nullptr, "VALIDATION: invalid type: null, expected struct EnrollmentInput"},
      {"no class", {{"studentId", ann_}}, "VALIDATION: missing field `classId`"},
      {"null class", {{"studentId", ann_}, {"classId", nullptr}}, "VALIDATION: invalid type: null, expected a string"},
      {"numeric class", {{"studentId", ann_}, {"classId", 4}}, "VALIDATION: invalid type: integer `4`, expected a string"},
      {"unknown class", {{"studentId", ann_}, {"classId", "nope"}}, missing},
      {"class with a trailing blank", {{"studentId", ann_}, {"classId", class_ + " "}}, missing},
      {"unknown student", {{"studentId", "nope"}, {"classId", class_}}, missing},
      {"empty ids", {{"studentId", ""}, {"classId", ""}}, missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refused("enroll", c.input), c.answer);
  }

  ok("setStudentActive", {{"id", ann_}, {"active", false}});
  EXPECT_EQ(refused("enroll", pair()), "INACTIVE_STUDENT: Activate this student first.");
  // These counts cover the table's refusals as well as the inactive student's, since nothing has
  // been enrolled up to here.
  EXPECT_EQ(count("enrollments"), 0);
  EXPECT_EQ(count("billing_periods"), 0);

  // Ending the enrolment of an inactive student is allowed.
  ok("setStudentActive", {{"id", ann_}, {"active", true}});
  ok("enroll", pair());
  ok("setStudentActive", {{"id", ann_}, {"active", false}});
  EXPECT_EQ(ok("unenroll", pair())["active"], 0);
}

TEST_F(EnrollmentsTest, AnUnknownBillingZoneRollsTheEnrolmentBack) {
  set_billing("Nowhere/Special", "2026-01");
  // The period's month depends on the zone, so an unknown one fails the whole call, and no
  // enrolment is left without its period.
  EXPECT_EQ(refused("enroll", pair()), "Invalid billing timezone.");
  EXPECT_EQ(count("enrollments"), 0);
  EXPECT_EQ(count("billing_periods"), 0);
}

TEST_F(EnrollmentsTest, AnOpenPeriodThatWouldEndBeforeItStartsIsAConflict) {
  set_now(utc(2026, 5, 10));
  ok("enroll", pair());
  // The computer's clock went back a month before the enrolment ended.
  set_now(utc(2026, 4, 10));
  // The period opened in 2026-05 and would close in 2026-04. The refusal must leave both tables
  // alone, or an ended enrolment would keep an open period.
  EXPECT_EQ(refused("unenroll", pair()), "CONFLICT: A matching record already exists or a related record is missing.");
  EXPECT_EQ(enrolment()[0]["active"], 1);
  EXPECT_TRUE(periods()[0]["end_month"].is_null());
}

}  // namespace
}  // namespace quill
