// Monthly charges made on demand, their status and balance, a student's billing, the dues of a
// month and the list of charges, and the fee audit trail.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fee_fixture.h"
#include "fees/charges.h"

namespace quill::testing {
namespace {

using namespace std::chrono_literals;

// The tests below rely on the fixture's clock standing in 2026-03 and its billing start being
// 2026-01. An open enrolment from 2026-01 therefore owes three months.
class StudentBillingTest : public FeeFixture {
 protected:
  // Asking for a student's billing also makes the charges that are due, so tests call this as a
  // setup step too, with the result ignored.
  Json billing(const std::string& student_id, Json extra = Json::object()) {
    extra["studentId"] = student_id;
    return fee_ok("studentBilling", extra);
  }
  // Returns the first row for the class and month, or null when the billing does not list that
  // month.
  static Json month_row(const Json& billing, const std::string& class_id, const std::string& month) {
    for (const Json& row : billing["months"]) {
      if (row["class_id"] == class_id && row["month"] == month) return row;
    }
    return nullptr;
  }
};

TEST(ChargeStatus, FollowsTheRulesInOrder) {
  // The amount is Json rather than an integer so that a case can hold null or a fraction.
  struct Case {
    const char* name;
    Json amount;
    std::int64_t paid;
    int cancelled;
    const char* month;
    const char* status;
    Json balance;
    bool overdue;
  };
  // The cases are judged as of 2026-03. With 1500 left to pay, February is overdue and March is
  // not. Paying 2500 on 2000 leaves a balance of -500 instead of stopping at zero, while a
  // cancelled charge has balance 0 whatever was paid. With no known amount the balance is null,
  // yet a past month still counts as overdue.
  const Case cases[] = {
      {"paid exactly", 2000, 2000, 0, "2026-02", "Paid", 0, false},
      {"paid over", 2000, 2500, 0, "2026-02", "Paid", -500, false},
      {"part paid, past", 2000, 500, 0, "2026-02", "Partially paid", 1500, true},
      {"part paid, current", 2000, 500, 0, "2026-03", "Partially paid", 1500, false},
      {"waived", 0, 0, 0, "2026-01", "Waived", 0, false},
      {"cancelled with payments", 2000, 700, 1, "2026-01", "Cancelled", 0, false},
      {"unpaid future", 2000, 0, 0, "2026-05", "Unpaid", 2000, false},
      {"unknown fee, past", nullptr, 0, 0, "2026-01", "Unpaid", nullptr, true},
      {"unknown fee, paid something", nullptr, 300, 0, "2026-03", "Partially paid", nullptr, false},
      {"fractional amount is unknown", 12.5, 0, 0, "2026-01", "Unpaid", nullptr, true},
  };
  for (const Case& c : cases) {
    const Json row = charge_status(
        Json{{"amount_minor", c.amount}, {"paid_minor", c.paid}, {"cancelled", c.cancelled}, {"month", c.month}},
        "2026-03");
    EXPECT_EQ(row["status"], c.status) << c.name;
    EXPECT_EQ(row["balance_minor"], c.balance) << c.name;
    EXPECT_EQ(row["overdue"], c.overdue) << c.name;
    // A fraction such as 12.5 is handled like a missing amount: both ask for an amount to be set.
    EXPECT_EQ(row["amount_required"], !c.amount.is_number_integer()) << c.name;
  }
}

TEST_F(StudentBillingTest, BillsEveryDueMonthOnceAndRepeatedReadsCreateNothing) {
  const std::string student = add_student("Amaya");
  const std::string klass = add_class("Physics", 2000);
  enroll(student, klass, "2026-01");

  Json first = billing(student);
  // January, February and March are due at 2000 each, which gives the 6000 below. Each charge
  // brings one audit entry.
  ASSERT_EQ(first["months"].size(), 3u);
  EXPECT_EQ(count("fee_charges"), 3);
  EXPECT_EQ(count("fee_audit WHERE action='issue' AND reason='Automatic monthly fee'"), 3);
  EXPECT_EQ(first["current_month"], "2026-03");
  EXPECT_EQ(first["start_month"], "2026-01");
  EXPECT_EQ(first["time_zone"], "Asia/Colombo");
  EXPECT_EQ(first["balances"], (Json{{"LKR", 6000}}));
  EXPECT_EQ(first["unknown_months"], 0);
  EXPECT_EQ(month_row(first, klass, "2026-01")["overdue"], true);
  EXPECT_EQ(month_row(first, klass, "2026-03")["overdue"], false);
  EXPECT_TRUE(month_row(first, klass, "2026-02")["id"].is_string());

  // Later reads must find the existing charges by student, class and month. The dues of the
  // current month go over the same student and must not add a second March charge either.
  for (int i = 0; i < 3; ++i) billing(student);
  fee_ok("billingDues", Json::object());
  EXPECT_EQ(count("fee_charges"), 3);
  EXPECT_EQ(count("fee_audit"), 3);
  EXPECT_EQ(billing(student)["months"], first["months"]);

  // The next month is billed when it arrives.
  clock_->advance(std::chrono::hours(24 * 28));
  // The clock is now in April, so one more month is due and only that one is added.
  EXPECT_EQ(billing(student)["months"].size(), 4u);
  EXPECT_EQ(count("fee_charges"), 4);
}

TEST_F(StudentBillingTest, AmountIsFrozenWhenTheChargeIsMade) {
  const std::string student = add_student("Amaya");
  const std::string klass = add_class("Physics", 2000);
  enroll(student, klass, "2026-03");
  // This call makes the March charge and must come before the rate change; otherwise the charge
  // would take the new rate.
  billing(student);
  // The new rate applies to the same month as the charge, yet the charge keeps the 2000 it was
  // made with.
  set_class_rate(klass, "2026-03", 9999);
  const Json row = month_row(billing(student), klass, "2026-03");
  EXPECT_EQ(row["amount_minor"], 2000);
  EXPECT_EQ(row["balance_minor"], 2000);
}

TEST_F(StudentBillingTest, MonthsWithoutAKnownFeeStayVirtualUntilAFeeIsInForce) {
  const std::string student = add_student("Amaya");
  const std::string klass = add_class("Art", -1, "");
  enroll(student, klass, "2026-01");

  // The three months are listed and counted as unknown, but no charge row is written, so their ids
  // are null and no currency gets a balance.
  Json unknown = billing(student);
  EXPECT_EQ(count("fee_charges"), 0);
  EXPECT_EQ(unknown["unknown_months"], 3);
  EXPECT_EQ(unknown["balances"], Json::object());
  const Json january = month_row(unknown, klass, "2026-01");
  EXPECT_TRUE(january["id"].is_null());
  EXPECT_EQ(january["amount_required"], true);
  EXPECT_TRUE(january["balance_minor"].is_null());
  EXPECT_TRUE(january["currency"].is_null());
  EXPECT_EQ(january["status"], "Unpaid");
  EXPECT_EQ(january["overdue"], true);
  EXPECT_EQ(january["student_name"], "Amaya");
  EXPECT_EQ(january["class_name"], "Art");

  // The rate applies from February, so February and March are now charged at 1500 each, 3000
  // together. January comes before it and stays unknown.
  set_class_rate(klass, "2026-02", 1500);
  Json known = billing(student);
  EXPECT_EQ(count("fee_charges"), 2);
  EXPECT_EQ(known["unknown_months"], 1);
  EXPECT_EQ(known["balances"], (Json{{"LKR", 3000}}));

  // A null rate ends the fee from its month; the older amount does not show through it.
  const std::string other = add_student("Bimal");
  // A second student is needed: Amaya's March is already charged at 1500, so ending the rate would
  // no longer change it.
  enroll(other, klass, "2026-01");
  set_class_rate(klass, "2026-03", std::nullopt);
  const Json later = billing(other);
  EXPECT_EQ(month_row(later, klass, "2026-03")["amount_required"], true);
  EXPECT_EQ(month_row(later, klass, "2026-02")["amount_minor"], 1500);
}

TEST_F(StudentBillingTest, BalancesPerCurrencyLeaveOutFutureMonths) {
  const std::string student = add_student("Amaya");
  const std::string physics = add_class("Physics", 2000, "LKR");
  const std::string english = add_class("English", 1500, "USD");
  enroll(student, physics, "2026-02");
  enroll(student, english, "2026-03");
  // A charge issued in advance is listed but not owed yet.
  fee_ok("issueCharges", {{"classId", english}, {"month", "2026-05"}, {"studentIds", {student}}});

  const Json result = billing(student);
  // Physics owes February and March, 2 x 2000. English owes March only, as its May charge lies
  // after the current month. Amounts in different currencies are never added together.
  EXPECT_EQ(result["balances"], (Json{{"LKR", 4000}, {"USD", 1500}}));
  // Two Physics months, English for March, and the English charge for May.
  ASSERT_EQ(result["months"].size(), 4u);
  EXPECT_EQ(month_row(result, english, "2026-05")["overdue"], false);
  ASSERT_EQ(result["classes"].size(), 2u);
  // English is listed first although Physics was added and enrolled first.
  EXPECT_EQ(result["classes"][0]["name"], "English");
}

TEST_F(StudentBillingTest, ExtraMonthIsShownOnlyWhenTheStudentBelongsToIt) {
  const std::string student = add_student("Amaya");
  // The fee is in force from 2025-01, so a month before the billing start still has an amount to
  // show.
  const std::string klass = add_class("Physics", 2000, "LKR", "2025-01");
  // The period starts and ends in 2026-02, so a plain billing makes a single charge.
  enroll(student, klass, "2026-02", "2026-02");

  // Before the billing start: shown (virtual) although no period covers it; nothing is made.
  Json before = billing(student, {{"classId", klass}, {"month", "2025-11"}});
  EXPECT_EQ(month_row(before, klass, "2025-11")["amount_minor"], 2000);
  EXPECT_TRUE(month_row(before, klass, "2025-11")["id"].is_null());
  EXPECT_EQ(count("fee_charges"), 1);
  // The extra month counts towards the balance although it has no charge row: 2000 for 2026-02 and
  // 2000 for 2025-11.
  EXPECT_EQ(before["balances"], (Json{{"LKR", 4000}}));

  // After the period ended, with no charge: not added, no error.
  EXPECT_TRUE(month_row(billing(student, {{"classId", klass}, {"month", "2026-03"}}), klass, "2026-03").is_null());
  // Only one of the two members: both ignored.
  EXPECT_EQ(billing(student, {{"month", "bad"}})["months"].size(), 1u);

  // With both members present the month is checked, whereas "bad" on its own passed above. A class
  // the student was never enrolled in is refused as well, unlike a month after the end of an
  // enrolment.
  EXPECT_EQ(fee_refused("studentBilling", {{"studentId", student}, {"classId", klass}, {"month", "2026-3"}}),
            "VALIDATION: Choose a valid month.");
  EXPECT_EQ(
      fee_refused("studentBilling", {{"studentId", student}, {"classId", add_class("Art", 100)}, {"month", "2026-03"}}),
      "VALIDATION: Student has no enrollment in this class.");
  // An id of spaces counts as missing, while an unknown id is reported as a record that does not
  // exist.
  EXPECT_EQ(fee_refused("studentBilling", {{"studentId", "  "}}), "VALIDATION: studentId is required.");
  EXPECT_EQ(fee_refused("studentBilling", {{"studentId", "nobody"}}), "NOT_FOUND: Record no longer exists.");
}

TEST_F(StudentBillingTest, FailedBillingLeavesNoChargeBehind) {
  const std::string student = add_student("Amaya");
  const std::string good = add_class("A good class", 2000);
  const std::string broken = add_class("Z broken class", 0, "");
  // The currency is written straight into the table, so the failure comes up only when billing
  // reads the rate.
  exec("UPDATE fee_rates SET currency='XXX' WHERE class_id=?", {broken});
  enroll(student, good, "2026-01");
  enroll(student, broken, "2026-01");
  // The classes are walked in id order; whichever comes first, nothing stays of the walk.
  EXPECT_EQ(fee_refused("studentBilling", {{"studentId", student}}), "VALIDATION: Choose a valid currency.");
  // The good class has three months that could be charged. None may remain, nor their audit
  // entries, even if that class was walked before the broken one.
  EXPECT_EQ(count("fee_charges"), 0);
  EXPECT_EQ(count("fee_audit"), 0);
}

TEST_F(StudentBillingTest, DuesListOnlyUnpaidAndPartlyPaidMonthsOfTheClass) {
  const std::string klass = add_class("Physics", 2000);
  const std::string other_class = add_class("Chemistry", 1000);
  const std::string paid = add_student("Paid in full");
  const std::string partly = add_student("Partly paid");
  const std::string unpaid = add_student("Unpaid");
  for (const std::string& s : {paid, partly, unpaid}) enroll(s, klass, "2026-03");
  enroll(unpaid, other_class, "2026-03");
  // These two are billed first because a payment needs the id of an existing charge. The third
  // student is left unbilled, so the dues have to make that charge themselves.
  billing(paid);
  billing(partly);
  fee_ok("recordPayment", {{"chargeId", charge_id(paid, klass, "2026-03")},
                           {"requestId", "r1"},
                           {"amountMinor", 2000},
                           {"method", "cash"}});
  fee_ok("recordPayment", {{"chargeId", charge_id(partly, klass, "2026-03")},
                           {"requestId", "r2"},
                           {"amountMinor", 500},
                           {"method", "cash"}});

  // Without a month the dues are those of the current one, 2026-03.
  Json dues = fee_ok("billingDues", {{"classId", klass}});
  ASSERT_EQ(dues.size(), 2u);
  std::set<std::string> names;
  for (const Json& row : dues) {
    names.insert(row["student_name"].get<std::string>());
    EXPECT_EQ(row["class_id"], klass);
    EXPECT_EQ(row["month"], "2026-03");
  }
  EXPECT_EQ(names, (std::set<std::string>{"Partly paid", "Unpaid"}));
  // Every class: the unpaid student's other class too.
  EXPECT_EQ(fee_ok("billingDues", Json::object()).size(), 3u);
  // The enrolments begin in 2026-03, so nothing is due for February, and an empty list is the
  // answer rather than an error.
  EXPECT_EQ(fee_ok("billingDues", {{"month", "2026-02"}}).size(), 0u);
  EXPECT_EQ(fee_refused("billingDues", {{"month", "2026-13"}}), "VALIDATION: Choose a valid month.");
}

// The dues of a month are exactly the unpaid and partly paid rows that studentBilling shows each
// student for it, whether the dues or the student's own billing made the charges.
TEST_F(StudentBillingTest, DuesEqualEachStudentsOwnBillingRows) {
  const std::string physics = add_class("Physics", 2000);
  const std::string chemistry = add_class("Chemistry", 1500, "USD");
  const std::string unpriced = add_class("Art", -1);
  std::vector<std::string> students;
  for (int i = 0; i < 6; ++i) students.push_back(add_student("Student " + std::to_string(i)));
  // The students cover different situations: one class, two classes in two currencies, a start in
  // the current month, a class without a fee, an enrolment that has ended, and a partly paid
  // month.
  enroll(students[0], physics, "2026-01");
  enroll(students[1], physics, "2026-02");
  enroll(students[1], chemistry, "2026-01");
  enroll(students[2], chemistry, "2026-03");
  enroll(students[3], unpriced, "2026-01");
  enroll(students[4], physics, "2026-01", "2026-02");
  enroll(students[5], physics, "2026-01");
  // Only this student is billed beforehand, so the first dues call meets both charges that exist
  // and charges it must make.
  billing(students[5]);
  fee_ok("recordPayment", {{"chargeId", charge_id(students[5], physics, "2026-02")},
                           {"requestId", "r1"},
                           {"amountMinor", 700},
                           {"method", "cash"}});

  // The requests cover the default month, a month for every class, class and month together, a
  // class alone, and a month before the billing start, for which nothing is expected.
  const struct {
    Json input;
  } cases[] = {{Json::object()}, {Json{{"month", "2026-02"}}}, {Json{{"classId", physics}, {"month", "2026-01"}}},
               {Json{{"classId", chemistry}}}, {Json{{"month", "2025-12"}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.dump());
    // The dues must be read before the students' own billing below, which would make the charges
    // first. After the first case the students have all been billed, so later cases read existing
    // charges.
    const Json dues = fee_ok("billingDues", c.input);
    // These defaults repeat those of the request: no month means the current one, and no class
    // means every class.
    const std::string month = c.input.value("month", std::string("2026-03"));
    const std::string class_id = c.input.value("classId", std::string());
    std::multiset<std::string> expected;
    for (const std::string& student : students) {
      const Json own = billing(student);
      for (const Json& row : own["months"]) {
        if (row["month"] != month || (!class_id.empty() && row["class_id"] != class_id)) continue;
        if (row["status"] != "Unpaid" && row["status"] != "Partially paid") continue;
        // Whole rows are compared as text, so a difference in one member shows. The multiset
        // ignores order but still counts a row served twice.
        expected.insert(row.dump());
      }
    }
    std::multiset<std::string> served;
    for (const Json& row : dues) served.insert(row.dump());
    EXPECT_EQ(served, expected);
    // Two empty sets would be equal too, so February, where several rows are due, must give at
    // least one.
    EXPECT_FALSE(served.empty() && month == "2026-02");
  }
}

// A student whose billing fails refuses the dues with its own error and leaves no charge of its
// own; the students walked before it keep theirs, and those after it are not billed yet.
TEST_F(StudentBillingTest, DuesStopAtAFailingStudentAndKeepTheChargesBeforeIt) {
  const std::string good = add_class("A good class", 2000);
  const std::string broken = add_class("Z broken class", 0, "");
  exec("UPDATE fee_rates SET currency='XXX' WHERE class_id=?", {broken});
  // An id in the middle of the walk, so that students come both before and after it.
  const std::string failing = "80000000-0000-4000-8000-000000000000";
  // The row is inserted by hand because the test needs to choose the id, which decides the
  // student's place in the walk.
  exec("INSERT INTO students(id,name,card_code,created_at) VALUES(?,'Failing','FAILING1','2026-01-01T00:00:00+00:00')",
       {failing});
  enroll(failing, good, "2026-01");
  enroll(failing, broken, "2026-01");
  for (int i = 0; i < 6; ++i) enroll(add_student("Student " + std::to_string(i)), good, "2026-01");

  EXPECT_EQ(fee_refused("billingDues", Json::object()), "VALIDATION: Choose a valid currency.");
  bool before = true;
  int kept = 0;
  // With both parameters empty the condition holds for every enrolment. The loop relies on getting
  // the students in the order of the dues walk, since `before` flips when the failing one comes
  // up.
  for (const Json& row : rows("SELECT DISTINCT student_id FROM enrollments WHERE (?='' OR class_id=?)", {"", ""})) {
    const std::string student = row["student_id"];
    const Json charges = rows("SELECT count(*) AS n FROM fee_charges WHERE student_id=?", {student});
    if (student == failing) {
      before = false;
      EXPECT_EQ(charges[0]["n"], 0);
      continue;
    }
    // A student billed before the failure keeps January to March, three charges. One after it has
    // none.
    EXPECT_EQ(charges[0]["n"], before ? 3 : 0) << student;
    if (before) kept += 3;
  }
  // Each charge kept has exactly one audit entry, so the entries of the failing student must be
  // gone as well.
  EXPECT_EQ(rows("SELECT count(*) AS n FROM fee_audit")[0]["n"], kept);

  // The failing student's own billing refuses the same way and leaves nothing either.
  EXPECT_EQ(fee_refused("studentBilling", {{"studentId", failing}}), "VALIDATION: Choose a valid currency.");
  EXPECT_EQ(rows("SELECT count(*) AS n FROM fee_charges WHERE student_id=?", {failing})[0]["n"], 0);
}

// The walk reads every student's record once, up front: an enrolment whose student record is gone
// refuses the dues when its turn comes, after the students before it were billed, and a walk over
// months that are all charged already answers the same rows again.
TEST_F(StudentBillingTest, DuesStopAtAStudentWithoutARecordAndRepeatWithoutNewCharges) {
  const std::string klass = add_class("Physics", 2000);
  const std::string ghost = "80000000-0000-4000-8000-000000000000";
  exec("INSERT INTO students(id,name,card_code,created_at) VALUES(?,'Ghost','GHOST1','2026-01-01T00:00:00+00:00')",
       {ghost});
  enroll(ghost, klass, "2026-03");
  for (int i = 0; i < 4; ++i) enroll(add_student("Student " + std::to_string(i)), klass, "2026-03");
  // The first call makes five charges, one per student for March. The second finds them, returns
  // equal rows and adds nothing.
  const Json first = fee_ok("billingDues", {{"classId", klass}});
  EXPECT_EQ(first.size(), 5u);
  EXPECT_EQ(fee_ok("billingDues", {{"classId", klass}}), first);
  EXPECT_EQ(rows("SELECT count(*) AS n FROM fee_charges")[0]["n"], 5);

  // With foreign keys enforced, the student could not be removed while an enrolment still refers
  // to it, and that leftover enrolment is the point of the test.
  exec("PRAGMA foreign_keys=OFF");
  // The audit entries go first because the subquery finds them through the charges that the next
  // statement deletes.
  exec("DELETE FROM fee_audit WHERE charge_id IN (SELECT id FROM fee_charges WHERE student_id=?)", {ghost});
  exec("DELETE FROM fee_charges WHERE student_id=?", {ghost});
  exec("DELETE FROM students WHERE id=?", {ghost});
  exec("PRAGMA foreign_keys=ON");
  // The remaining charges are cleared too, so that any charge found after the refused call was
  // made by that call and shows how far the walk got.
  exec("DELETE FROM fee_audit");
  exec("DELETE FROM fee_charges");
  EXPECT_EQ(fee_refused("billingDues", {{"classId", klass}}), "NOT_FOUND: Record no longer exists.");
  for (const Json& row : rows("SELECT DISTINCT student_id FROM enrollments WHERE class_id=?", {klass})) {
    const std::string student = row["student_id"];
    // The ids are compared as text: students that sort before the missing one were billed for
    // March, their only due month, and those after it were not reached.
    EXPECT_EQ(rows("SELECT count(*) AS n FROM fee_charges WHERE student_id=?", {student})[0]["n"],
              student < ghost ? 1 : 0)
        << student;
  }
}

TEST_F(StudentBillingTest, ListChargesFiltersAndOrders) {
  const std::string klass = add_class("Physics", 2000);
  const std::string zed = add_student("Zed");
  const std::string amy = add_student("Amy");
  enroll(zed, klass, "2026-02");
  enroll(amy, klass, "2026-02");
  billing(zed);
  billing(amy);

  const Json all = fee_ok("listCharges", Json::object());
  // Two students with February and March each give four rows. The newest month comes first, and
  // within a month Amy precedes Zed although Zed was billed first.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0]["month"], "2026-03");
  EXPECT_EQ(all[0]["student_name"], "Amy");
  EXPECT_EQ(all[1]["student_name"], "Zed");
  EXPECT_EQ(all[3]["month"], "2026-02");
  EXPECT_EQ(all[0]["paid_minor"], 0);
  // The list gives the amount paid but does not work out a status, unlike the rows of a student's
  // billing.
  EXPECT_FALSE(all[0].contains("status"));
  EXPECT_EQ(fee_ok("listCharges", {{"studentId", zed}, {"month", "2026-02"}}).size(), 1u);
  // The month is only a filter here: text that is no month matches nothing, where studentBilling
  // and billingDues would refuse it.
  EXPECT_EQ(fee_ok("listCharges", {{"month", "not a month"}}).size(), 0u);
}

TEST_F(StudentBillingTest, AuditTrailMergesChargeAndRateEntriesNewestFirst) {
  const std::string klass = add_class("Physics", 2000);
  const std::string student = add_student("Amaya");
  const std::string other = add_student("Bimal");
  enroll(student, klass, "2026-03");
  enroll(other, klass, "2026-03");
  // This puts an entry for another student of the same class in the trail, which must not appear
  // in Amaya's.
  billing(other);

  // 10:00: an offer; 11:00: a rate of the student's own.
  clock_->advance(1h);
  // Amaya has no March charge yet, so the offer issues one first. That gives two entries with the
  // same time, and the rate set an hour later makes three.
  fee_ok("applyFeeOffer",
         {{"studentId", student}, {"classId", klass}, {"month", "2026-03"}, {"reason", "Sibling"}, {"offer", "half"}});
  clock_->advance(1h);
  fee_ok("setStudentFee", {{"studentId", student},
                           {"classId", klass},
                           {"month", "2026-04"},
                           {"amountMinor", 1800},
                           {"currency", "LKR"},
                           {"reason", "Agreed"}});

  // The spaces around the id are removed before the search.
  const Json trail = fee_ok("feeAudit", {{"studentId", " " + student + " "}});
  ASSERT_EQ(trail.size(), 3u);
  EXPECT_EQ(trail[0]["action"], "rate");
  EXPECT_EQ(trail[0]["reason"], "Agreed");
  EXPECT_EQ(trail[0]["operator"], "Olivia Owner");
  // The student had no rates of their own before this one, so the earlier state is an empty array,
  // kept as text.
  EXPECT_EQ(trail[0]["before_json"], "[]");
  // The issue and the offer share an instant: the database order stands.
  EXPECT_EQ(trail[1]["action"], "issue");
  EXPECT_EQ(trail[2]["action"], "offer");
  EXPECT_TRUE(trail[2]["before_json"].is_string());
  EXPECT_EQ(fee_refused("feeAudit", {{"studentId", "   "}}), "VALIDATION: studentId is required.");
  // An unknown student gives an empty trail, not the NOT_FOUND that studentBilling answers.
  EXPECT_EQ(fee_ok("feeAudit", {{"studentId", "nobody"}}), Json::array());
}

}  // namespace
}  // namespace quill::testing
