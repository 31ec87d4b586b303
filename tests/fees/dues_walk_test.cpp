// billingDues computes every walked student's billing at once. Its answer, the charges it makes and
// their audit rows must be exactly those of billing each student in turn with studentBilling and
// keeping the month's unpaid and partly paid rows: each case runs both from the same saved file
// and compares everything but the new records' random ids.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "fee_fixture.h"
#include "fees/billing_periods.h"

namespace quill::testing {
namespace {

using namespace std::chrono_literals;

// What a dues call left behind: its answer (an error text or the rows) and the stored charges
// and audit rows, with every charge id written as the charge's student, class and month.
struct Outcome {
  std::string answer;
  Json charges;
  Json audit;
};

// Names the first row that differs, rather than printing whole tables.
void expect_same_rows(const char* what, const Json& served, const Json& expected) {
  const Json& longer = served.size() >= expected.size() ? served : expected;
  for (std::size_t i = 0; i < longer.size(); ++i) {
    const Json left = i < served.size() ? served[i] : Json();
    const Json right = i < expected.size() ? expected[i] : Json();
    if (left != right) {
      ADD_FAILURE() << what << " row " << i << " is\n" << left.dump() << "\nexpected\n" << right.dump();
      return;
    }
  }
}

void expect_same(const char* call, const Outcome& served, const Outcome& expected) {
  SCOPED_TRACE(call);
  const Json answer = Json::parse(served.answer, nullptr, false);
  const Json expected_answer = Json::parse(expected.answer, nullptr, false);
  if (answer.is_array() && expected_answer.is_array()) {
    expect_same_rows("answer", answer, expected_answer);
  } else {
    EXPECT_EQ(served.answer, expected.answer);
  }
  expect_same_rows("charge", served.charges, expected.charges);
  expect_same_rows("audit", served.audit, expected.audit);
}

// A copy of the whole database file in memory, put back before each run.
class SavedFile {
 public:
  explicit SavedFile(sqlite3* db) {
    sqlite3_open(":memory:", &copy_);
    copy(copy_, db);
  }
  ~SavedFile() { sqlite3_close(copy_); }
  SavedFile(const SavedFile&) = delete;
  SavedFile& operator=(const SavedFile&) = delete;
  void restore(sqlite3* db) const { copy(db, copy_); }

 private:
  static void copy(sqlite3* to, sqlite3* from) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    ASSERT_NE(backup, nullptr) << sqlite3_errmsg(to);
    EXPECT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE);
    EXPECT_EQ(sqlite3_backup_finish(backup), SQLITE_OK) << sqlite3_errmsg(to);
  }
  sqlite3* copy_ = nullptr;
};

class DuesWalkTest : public FeeFixture {
 protected:
  void SetUp() override {
    FeeFixture::SetUp();
    exec("UPDATE billing_settings SET start_month='2025-10'");
  }

  // A class with the given class rates (a null amount stops the fee from that month).
  std::string priced_class(const std::string& name, const std::string& currency,
                           const std::vector<std::pair<std::string, std::optional<std::int64_t>>>& rates) {
    const std::string id = add_class(name, -1, currency);
    for (const auto& [month, amount] : rates) set_class_rate(id, month, amount, currency);
    return id;
  }
  void set_student_rate(const std::string& student, const std::string& klass, const std::string& month,
                        std::optional<std::int64_t> amount, const std::string& currency) {
    exec("INSERT INTO fee_rates VALUES(?,?,?,?,?,?)",
         {new_uuid_v4(), klass, student, month, amount ? SqlValue(*amount) : SqlValue(nullptr),
          currency.empty() ? SqlValue(nullptr) : SqlValue(currency)});
  }
  void pay(const std::string& student, const std::string& klass, const std::string& month, std::int64_t amount) {
    fee_ok("recordPayment", {{"chargeId", charge_id(student, klass, month)},
                             {"requestId", new_uuid_v4()},
                             {"amountMinor", amount},
                             {"method", "cash"}});
  }
  void offer(const std::string& student, const std::string& klass, const std::string& month, Json terms) {
    terms["studentId"] = student;
    terms["classId"] = klass;
    terms["month"] = month;
    terms["reason"] = "Scholarship";
    fee_ok("applyFeeOffer", terms);
  }

  // Fees that change by month, own rates, offers, payments, enrolments that start and end inside
  // the months walked, an inactive student, overlapping periods, months charged before the walk
  // and a charge made ahead of its month. Billing starts 2025-10; the clock stands in 2026-03.
  void build_institute() {
    const std::string physics = priced_class("Physics", "LKR", {{"2025-10", 2000}, {"2026-02", 2500}});
    const std::string chemistry = priced_class("Chemistry", "USD", {{"2025-10", 1500}});
    const std::string art = priced_class("Art", "LKR", {});
    const std::string music = priced_class("Music", "LKR", {{"2026-02", 900}});
    const std::string drama = priced_class("Drama", "LKR", {{"2025-10", 3000}, {"2026-01", std::nullopt}});
    std::vector<std::string> s;
    for (int i = 0; i < 10; ++i) s.push_back(add_student("Student " + std::to_string(i), i != 1));
    enroll(s[0], physics, "2025-10");
    enroll(s[0], chemistry, "2025-11", "2026-01");
    enroll(s[1], physics, "2026-02");
    enroll(s[2], art, "2025-10");
    enroll(s[2], music, "2025-12");
    enroll(s[3], chemistry, "2025-10");
    set_student_rate(s[3], chemistry, "2026-01", 1000, "");  // the class's currency applies
    enroll(s[4], chemistry, "2026-01");
    set_student_rate(s[4], chemistry, "2026-02", std::nullopt, "USD");
    enroll(s[4], drama, "2025-12");
    enroll(s[5], physics, "2025-10");
    enroll(s[6], drama, "2025-10");
    enroll(s[7], physics, "2026-05");
    enroll(s[8], art, "2025-10", "2025-11");
    enroll(s[9], physics, "2025-10", "2025-12");
    exec("INSERT INTO billing_periods VALUES(?,?,?,'2025-11',NULL)", {new_uuid_v4(), s[9], physics});

    // Months charged before the walk: the students' own billing, then payments and offers on them.
    for (const int i : {3, 5, 6}) fee_ok("studentBilling", {{"studentId", s[i]}});
    pay(s[5], physics, "2026-03", 2500);
    pay(s[5], physics, "2026-02", 700);
    offer(s[5], physics, "2026-01", {{"offer", "half"}});
    offer(s[0], physics, "2026-03", {{"offer", "free"}});
    offer(s[3], chemistry, "2026-03", {{"discountBasisPoints", 2500}});
    offer(s[3], chemistry, "2026-02", {{"discountBasisPoints", 10000}});
    pay(s[3], chemistry, "2026-01", 1000);
    exec("INSERT INTO fee_charges(id,student_id,class_id,month,amount_minor,currency,created_at,created_by) "
         "VALUES(?,?,?,'2026-04',2500,'LKR','2026-03-01T00:00:00Z',?)",
         {new_uuid_v4(), s[8], physics, rows("SELECT id FROM users LIMIT 1")[0]["id"].get<std::string>()});
    students_ = s;
    physics_ = physics;
    chemistry_ = chemistry;
    art_ = art;
  }

  // The dues as billing each student in turn makes them: studentBilling for every student of the
  // walk, in the walk's order, keeping the asked month's unpaid and partly paid rows.
  Outcome one_student_at_a_time(const Json& input) {
    std::string current;
    with_repository([&](Repository& repository) -> OpResult {
      current = current_billing_month(repository, clock_->now()).value_or("");
      return Json();
    });
    const std::string month = input.contains("month") ? input["month"].get<std::string>() : current;
    const std::string class_id = input.value("classId", std::string());
    if (auto valid = parse_month(month); !valid) return outcome(valid.error());
    Json dues = Json::array();
    for (const Json& walked :
         rows("SELECT DISTINCT student_id FROM enrollments WHERE (?='' OR class_id=?)", {class_id, class_id})) {
      auto billing = fee("studentBilling", {{"studentId", walked["student_id"]}});
      if (!billing) return outcome(billing.error());
      for (const Json& row : (*billing)["months"]) {
        if (row["month"] != month || (!class_id.empty() && row["class_id"] != class_id)) continue;
        if (row["status"] == "Unpaid" || row["status"] == "Partially paid") dues.push_back(row);
      }
    }
    return outcome(dues);
  }
  Outcome all_at_once(const Json& input) {
    auto dues = fee("billingDues", input);
    return outcome(dues ? *dues : Json(dues.error()));
  }

  Outcome outcome(Json answer) {
    if (answer.is_array()) {
      for (Json& row : answer) {
        if (row["id"].is_string()) row["id"] = key_of(row["id"]);
      }
    }
    Json audit = rows(
        "SELECT q.student_id||'/'||q.class_id||'/'||q.month AS charge,a.payment_id,a.action,a.reason,a.before_json,"
        "a.after_json,a.created_at,a.created_by FROM fee_audit a JOIN fee_charges q ON q.id=a.charge_id "
        "ORDER BY 1,a.action,a.after_json");
    for (Json& row : audit) row["payment_id"] = row["payment_id"].is_string() ? "a payment" : "none";
    return Outcome{answer.is_string() ? answer.get<std::string>() : answer.dump(),
                   rows("SELECT student_id,class_id,month,amount_minor,currency,cancelled,created_at,created_by,"
                        "original_amount_minor,concession,discount_basis_points FROM fee_charges "
                        "ORDER BY student_id,class_id,month"),
                   std::move(audit)};
  }
  std::string key_of(const Json& charge) {
    const Json found = rows("SELECT student_id||'/'||class_id||'/'||month AS k FROM fee_charges WHERE id=?",
                            {charge.get<std::string>()});
    return found.empty() ? "unknown charge" : found[0]["k"].get<std::string>();
  }

  // Runs the input both ways, twice each (the second call finds nothing left to charge), from the
  // same saved file and clock, and expects the same outcomes; answers the first.
  Outcome expect_same_dues(const Json& input, std::chrono::system_clock::time_point at) {
    SCOPED_TRACE(input.dump());
    const SavedFile saved(db());
    clock_->set_now(at);
    const Outcome expected_first = one_student_at_a_time(input);
    const Outcome expected_second = one_student_at_a_time(input);
    saved.restore(db());
    const Outcome first = all_at_once(input);
    const Outcome second = all_at_once(input);
    expect_same("first call", first, expected_first);
    expect_same("second call", second, expected_second);
    saved.restore(db());
    return first;
  }

  std::vector<std::string> students_;
  std::string physics_, chemistry_, art_;
};

// 2026-03-04T05:06:07Z, the fixture's clock.
const auto kInMarch = std::chrono::system_clock::time_point(std::chrono::seconds(1772600767));
// Colombo is 5:30 ahead: 18:29:59Z on 28 February is still February there, 18:30Z is March.
const auto kLastFebruaryMinute = std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + 18h + 29min + 59s;
const auto kFirstMarchMinute = std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + 18h + 30min;

TEST_F(DuesWalkTest, EveryClassAndMonthMatchesBillingEachStudentInTurn) {
  build_institute();
  const struct {
    Json input;
    std::chrono::system_clock::time_point at;
  } cases[] = {
      {Json::object(), kInMarch},
      {{{"month", "2026-01"}}, kInMarch},
      {{{"month", "2025-10"}}, kInMarch},
      {{{"month", "2025-09"}}, kInMarch},
      {{{"month", "2026-04"}}, kInMarch},
      {{{"classId", physics_}}, kInMarch},
      {{{"classId", chemistry_}, {"month", "2026-02"}}, kInMarch},
      {{{"classId", art_}, {"month", "2025-11"}}, kInMarch},
      {{{"classId", "no such class"}}, kInMarch},
      {Json::object(), kLastFebruaryMinute},
      {Json::object(), kFirstMarchMinute},
      {{{"month", "2026-03"}}, kLastFebruaryMinute},
  };
  for (const auto& c : cases) expect_same_dues(c.input, c.at);
}

// The walk stops at the first student whose billing fails, with that student's error, whatever
// made it fail; the students before it keep their new charges.
TEST_F(DuesWalkTest, FailuresStopAtTheSameStudentWithTheSameError) {
  build_institute();
  const std::string broken_currency = priced_class("Broken currency", "LKR", {{"2026-02", 100}});
  const std::string no_currency = priced_class("No currency", "", {{"2026-02", 100}});
  exec("UPDATE fee_rates SET currency='XXX' WHERE class_id=?", {broken_currency});
  exec("UPDATE fee_rates SET currency=NULL WHERE class_id=?", {no_currency});
  const std::string too_much = priced_class("Too much", "LKR", {});
  exec("PRAGMA ignore_check_constraints=ON");
  set_class_rate(too_much, "2026-03", 1'000'000'000'001);
  exec("PRAGMA ignore_check_constraints=OFF");
  const std::string gone = priced_class("Gone", "LKR", {});

  // The failing student comes in the middle of the walk (ordered by id): one student with months
  // to charge surely comes before it and one after.
  const std::string failing = "80000000-0000-4000-8000-000000000000";
  for (const std::string id : {"10000000-0000-4000-8000-000000000000", failing.c_str(),
                               "f0000000-0000-4000-8000-000000000000"}) {
    exec("INSERT INTO students(id,name,card_code,created_at) VALUES(?,?,?,'2026-01-01T00:00:00+00:00')",
         {id, "Fixed " + id.substr(0, 1), "FIXED" + id.substr(0, 1)});
    if (id != failing) enroll(id, physics_, "2025-10");
  }
  // The file itself refuses the student's charges, as a full disk or a damaged page would.
  const std::string refused_write = "CREATE TRIGGER refuse_charge BEFORE INSERT ON fee_charges WHEN "
                                    "NEW.student_id='" + failing + "' BEGIN SELECT RAISE(ABORT,'refused'); END";

  const struct {
    const char* name;
    std::string klass;
    std::string arrange;
    const char* error;
  } cases[] = {
      {"unknown currency code", broken_currency, "", "VALIDATION: Choose a valid currency."},
      {"no currency", no_currency, "", "VALIDATION: Choose a valid currency."},
      {"amount too large", too_much, "", "VALIDATION: Invalid amount."},
      {"class record gone", gone, "", "NOT_FOUND: Record no longer exists."},
      {"charge write refused", physics_, refused_write,
       "CONFLICT: A matching record already exists or a related record is missing."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SavedFile saved(db());
    enroll(failing, c.klass, "2026-01");
    if (!c.arrange.empty()) exec(c.arrange);
    if (c.klass == gone) {
      exec("PRAGMA foreign_keys=OFF");
      exec("DELETE FROM classes WHERE id=?", {gone});
      exec("PRAGMA foreign_keys=ON");
    }
    EXPECT_EQ(expect_same_dues(Json::object(), kInMarch).answer, c.error);
    EXPECT_EQ(expect_same_dues({{"classId", c.klass}, {"month", "2026-01"}}, kInMarch).answer, c.error);
    expect_same_dues({{"classId", physics_}}, kInMarch);
    saved.restore(db());
  }
}

// A write that ends the whole transaction, as a trigger's RAISE(ROLLBACK) or a failing disk may,
// leaves no savepoint to go back to: the walk answers that write's own error, not the failed
// commit's, and keeps no charge at all.
TEST_F(DuesWalkTest, AWriteThatEndsTheTransactionAnswersItsOwnErrorAndKeepsNothing) {
  build_institute();
  clock_->set_now(kInMarch);
  for (const char* table : {"fee_charges", "fee_audit"}) {
    SCOPED_TRACE(table);
    const SavedFile saved(db());
    const Json before = rows("SELECT id FROM fee_charges ORDER BY id");
    exec(std::string("CREATE TRIGGER end_all BEFORE INSERT ON ") + table +
         " BEGIN SELECT RAISE(ROLLBACK,'refused'); END");
    EXPECT_EQ(fee_refused("billingDues", Json::object()),
              "CONFLICT: A matching record already exists or a related record is missing.");
    EXPECT_EQ(rows("SELECT id FROM fee_charges ORDER BY id"), before);
    saved.restore(db());
  }
}

}  // namespace
}  // namespace quill::testing
