// studentBilling for one student with 24 billed months (charges already made, and the first read
// that makes them), and billingDues for a class of 2,000 students, each with the repository lock
// held as the page's calls are. The clock stands at 2026-03-04 in the billing zone Asia/Colombo.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app_state.h"
#include "bench/support/scratch_institute.h"
#include "db/sql.h"
#include "fees/router.h"
#include "router.h"
#include "setup.h"

namespace {

using quill::Json;

constexpr int kClassSize = 2000;

using quill::bench::must;

class Institute : public quill::bench::ScratchInstitute {
 public:
  // Billing began at `start_month`; the student of studentBilling is enrolled from it, and the
  // class of billingDues has `class_size` students enrolled from 2026-01.
  Institute(const std::string& start_month, int class_size)
      : ScratchInstitute("quill-fees-bench-" + std::to_string(::getpid()) + "-" + std::to_string(class_size),
                         std::make_shared<quill::FixedClock>(std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} +
                                                             std::chrono::hours(5))) {
    must(sign_up_owner().has_value(), "sign-up");

    auto repository = quill::lock_repository(state());
    sqlite3* db = (*repository)->db();
    auto run = [&](const std::string& sql, const quill::SqlParams& params = {}) {
      must(quill::execute(db, sql, params).has_value(), sql.c_str());
    };
    must(quill::execute_script(db, "BEGIN").has_value(), "begin");
    run("UPDATE billing_settings SET time_zone='Asia/Colombo',start_month=?", {start_month});
    run("INSERT INTO classes(id,name,created_at,fee_minor,fee_currency) VALUES('class-1','Physics',"
        "'2026-01-01T00:00:00+00:00',250000,'LKR')");
    run("INSERT INTO fee_rates VALUES('rate-1','class-1',NULL,'2020-01',250000,'LKR')");
    for (int i = 0; i < std::max(class_size, 1); ++i) {
      const std::string id = "student-" + std::to_string(100000 + i);
      const std::string from = class_size > 0 ? "2026-01" : start_month;
      run("INSERT INTO students(id,name,card_code,created_at) VALUES(?,?,?,'2026-01-01T00:00:00+00:00')",
          {id, "Student " + std::to_string(i), "CARD" + id});
      run("INSERT INTO enrollments(student_id,class_id,active,enrolled_at) VALUES(?,'class-1',1,?)",
          {id, from + "-01T00:00:00+00:00"});
      run("INSERT INTO billing_periods VALUES(?,?,'class-1',?,NULL)", {"period-" + id, id, from});
    }
    must(quill::execute_script(db, "COMMIT").has_value(), "commit");
  }
  quill::OpResult fee(const std::string& method, const Json& input) {
    auto repository = quill::lock_repository(state());
    return quill::dispatch_fee_operation(**repository, method, input);
  }
  sqlite3* db() {
    auto repository = quill::lock_repository(state());
    return (*repository)->db();
  }
  void forget_charges() {
    auto repository = quill::lock_repository(state());
    must(quill::execute_script((*repository)->db(), "DELETE FROM fee_audit; DELETE FROM fee_charges;").has_value(),
         "forget the charges");
  }
};

const Json kStudent = {{"studentId", "student-100000"}};

void BM_StudentBilling24Months(benchmark::State& state) {
  Institute institute("2024-04", 0);
  must(institute.fee("studentBilling", kStudent).has_value(), "first billing");
  for (auto _ : state) {
    auto billing = institute.fee("studentBilling", kStudent);
    if (!billing || (*billing)["months"].size() != 24) state.SkipWithError("studentBilling did not answer 24 months");
    benchmark::DoNotOptimize(billing);
  }
}
BENCHMARK(BM_StudentBilling24Months)->Unit(benchmark::kMillisecond);

// The first read of the 24 months, which makes the 24 charges and their audit rows.
void BM_StudentBilling24MonthsFirstRead(benchmark::State& state) {
  Institute institute("2024-04", 0);
  for (auto _ : state) {
    state.PauseTiming();
    institute.forget_charges();
    state.ResumeTiming();
    auto billing = institute.fee("studentBilling", kStudent);
    if (!billing) state.SkipWithError(billing.error().c_str());
    benchmark::DoNotOptimize(billing);
  }
}
BENCHMARK(BM_StudentBilling24MonthsFirstRead)->Unit(benchmark::kMillisecond);

void BM_BillingDuesClassOf2000(benchmark::State& state) {
  Institute institute("2026-01", kClassSize);
  const Json input = {{"classId", "class-1"}, {"month", "2026-03"}};
  must(institute.fee("billingDues", input).has_value(), "first dues");
  for (auto _ : state) {
    auto dues = institute.fee("billingDues", input);
    if (!dues || dues->size() != kClassSize) state.SkipWithError("billingDues did not answer every student");
    benchmark::DoNotOptimize(dues);
  }
}
BENCHMARK(BM_BillingDuesClassOf2000)->Unit(benchmark::kMillisecond)->Iterations(5);

struct Statement {
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr); }
  ~Statement() { sqlite3_finalize(raw); }
  sqlite3_stmt* raw = nullptr;
};

// The floor of billingDues once every charge is made: the hand-written reads that confirm each
// student's billable months up to the current one all have their charge, then the month's
// charges with their payments, kept when unpaid or partly paid, every column as a value.
void BM_BillingDuesClassOf2000Floor(benchmark::State& state) {
  Institute institute("2026-01", kClassSize);
  must(institute.fee("billingDues", {{"classId", "class-1"}, {"month", "2026-03"}}).has_value(), "first dues");
  sqlite3* db = institute.db();
  Statement periods(db,
                    "SELECT p.student_id,max(p.start_month,b.start_month),coalesce(min(p.end_month,?1),?1) FROM "
                    "billing_periods p,billing_settings b WHERE p.class_id=?2");
  Statement charged(db, "SELECT student_id,month FROM fee_charges WHERE class_id=?1 AND month<=?2");
  Statement dues(db,
                 "SELECT q.*,s.name AS student_name,c.name AS class_name,COALESCE(SUM(CASE WHEN p.voided=0 THEN "
                 "p.amount_minor ELSE 0 END),0) AS paid_minor FROM fee_charges q JOIN students s ON s.id=q.student_id "
                 "JOIN classes c ON c.id=q.class_id LEFT JOIN fee_payments p ON p.charge_id=q.id WHERE q.class_id=?1 "
                 "AND q.month=?2 AND q.cancelled=0 GROUP BY q.id HAVING paid_minor<q.amount_minor");
  must(periods.raw != nullptr && charged.raw != nullptr && dues.raw != nullptr, sqlite3_errmsg(db));
  auto text = [](sqlite3_stmt* statement, int column) {
    const auto* value = sqlite3_column_text(statement, column);
    return std::string(value != nullptr ? reinterpret_cast<const char*>(value) : "");
  };
  for (auto _ : state) {
    std::set<std::pair<std::string, std::string>> made;
    sqlite3_bind_text(charged.raw, 1, "class-1", -1, SQLITE_STATIC);
    sqlite3_bind_text(charged.raw, 2, "2026-03", -1, SQLITE_STATIC);
    while (sqlite3_step(charged.raw) == SQLITE_ROW) made.emplace(text(charged.raw, 0), text(charged.raw, 1));
    sqlite3_reset(charged.raw);
    std::size_t missing = 0;
    sqlite3_bind_text(periods.raw, 1, "2026-03", -1, SQLITE_STATIC);
    sqlite3_bind_text(periods.raw, 2, "class-1", -1, SQLITE_STATIC);
    while (sqlite3_step(periods.raw) == SQLITE_ROW) {
      const std::string student = text(periods.raw, 0);
      const std::string to = text(periods.raw, 2);
      for (std::string month = text(periods.raw, 1); month <= to;) {
        missing += made.contains({student, month}) ? 0 : 1;
        int year = std::stoi(month.substr(0, 4));
        int number = std::stoi(month.substr(5, 2)) + 1;
        if (number > 12) number = 1, ++year;
        char next[32];
        std::snprintf(next, sizeof next, "%04d-%02d", year, number);
        month = next;
      }
    }
    sqlite3_reset(periods.raw);
    std::vector<std::vector<std::string>> rows;
    sqlite3_bind_text(dues.raw, 1, "class-1", -1, SQLITE_STATIC);
    sqlite3_bind_text(dues.raw, 2, "2026-03", -1, SQLITE_STATIC);
    const int columns = sqlite3_column_count(dues.raw);
    while (sqlite3_step(dues.raw) == SQLITE_ROW) {
      auto& row = rows.emplace_back();
      for (int i = 0; i < columns; ++i) row.push_back(text(dues.raw, i));
      const auto paid = sqlite3_column_int64(dues.raw, columns - 1);
      row.push_back(paid > 0 ? "Partially paid" : "Unpaid");
    }
    sqlite3_reset(dues.raw);
    if (missing != 0 || rows.size() != kClassSize) state.SkipWithError("the floor did not read every student's dues");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_BillingDuesClassOf2000Floor)->Unit(benchmark::kMillisecond)->Iterations(5);

// One payment of a single minor unit against a month already charged, its input carrying a note
// of 12,000 characters (inside what a payment may carry): through recordMonthlyPayment, and beside
// it the floor, recordPayment of the same payment to the charge found beforehand. The figure to
// read is the first's time over the second's: what finding the month adds to the payment core.
Json payment_input(int round, bool monthly, const std::string& charge_id) {
  Json input = {{"requestId", "bench-" + std::to_string(round)}, {"amountMinor", 1}, {"method", "cash"},
                {"note", std::string(12'000, 'n')}};
  if (monthly) {
    input["studentId"] = "student-100000";
    input["classId"] = "class-1";
    input["month"] = "2026-03";
  } else {
    input["chargeId"] = charge_id;
  }
  return input;
}

void pay_repeatedly(benchmark::State& state, bool monthly) {
  Institute institute("2026-01", 1);
  must(institute.fee("studentBilling", kStudent).has_value(), "first billing");
  auto charges = institute.fee("listCharges", {{"studentId", "student-100000"}, {"month", "2026-03"}});
  must(charges.has_value() && charges->size() == 1, "the month's charge");
  const std::string charge_id = (*charges)[0]["id"].get<std::string>();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Json input = payment_input(++round, monthly, charge_id);
    state.ResumeTiming();
    auto receipt = institute.fee(monthly ? "recordMonthlyPayment" : "recordPayment", input);
    if (!receipt) state.SkipWithError(receipt.error().c_str());
    benchmark::DoNotOptimize(receipt);
  }
}

void BM_MonthlyPayment(benchmark::State& state) { pay_repeatedly(state, true); }
BENCHMARK(BM_MonthlyPayment)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_MonthlyPaymentFloor(benchmark::State& state) { pay_repeatedly(state, false); }
BENCHMARK(BM_MonthlyPaymentFloor)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
