// billingDues for every class over 100,000 students in 50 classes of 2,000, with the repository
// lock held as the page's calls are, beside its floor measured in the same run: hand-written SQL
// that computes the same rows set-wise. Billing began 2025-03 and the clock stands at 2026-03-04 in
// Asia/Colombo, so thirteen months are walked. Only the first class still has a fee; the others'
// fee stopped from 2025-05. Every student has the charges of 2025-03 and 2025-04 and none after.
// The first call makes the first class's missing eleven months (22,000 charges and their audit
// rows); the second finds nothing left to charge. Each answers 100,000 rows for 2026-03: the first
// class's new charges and the other classes' months without a known fee. The figure to read is
// `ratio`, the call's time over the floor's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/scratch_institute.h"
#include "db/sql.h"
#include "fees/router.h"
#include "router.h"

namespace {

using quill::Json;
using quill::bench::must;

constexpr int kStudents = 100'000;
constexpr int kClasses = 50;
constexpr const char* kStart = "2025-03";
constexpr const char* kCurrent = "2026-03";
constexpr const char* kNow = "2026-03-03T23:30:00Z";

// The months from the billing start to the current one (?1, ?2); the (class, month) pairs in which
// some fee amount may be in force; and each class's own rate row in force in each month.
constexpr const char* kMonthsAndRates =
    "WITH RECURSIVE months(month) AS (SELECT ?1 UNION ALL SELECT CASE WHEN substr(month,6,2)='12' THEN "
    "printf('%04d-01',substr(month,1,4)+1) ELSE substr(month,1,5)||printf('%02d',substr(month,6,2)+1) END "
    "FROM months WHERE month<?2),"
    "priced(class_id,month) AS MATERIALIZED (SELECT k.class_id,m.month FROM (SELECT DISTINCT class_id FROM "
    "fee_rates) k JOIN months m WHERE EXISTS(SELECT 1 FROM fee_rates r WHERE r.class_id=k.class_id AND "
    "r.student_id IS NOT NULL AND r.amount_minor IS NOT NULL AND r.effective_month<=m.month) OR (SELECT "
    "r.amount_minor IS NOT NULL FROM fee_rates r WHERE r.class_id=k.class_id AND r.student_id IS NULL AND "
    "r.effective_month<=m.month ORDER BY r.effective_month DESC LIMIT 1)),"
    "class_rates(class_id,month,rate_id) AS MATERIALIZED (SELECT k.id,m.month,(SELECT r.id FROM fee_rates r "
    "WHERE r.class_id=k.id AND r.student_id IS NULL AND r.effective_month<=m.month ORDER BY r.effective_month "
    "DESC LIMIT 1) FROM classes k JOIN months m) ";

// The student's own rate row in force for the period p's student and class in the month given.
std::string own_rate(const std::string& month) {
  return "(SELECT r.id FROM fee_rates r WHERE r.class_id=p.class_id AND r.student_id=p.student_id AND "
         "r.effective_month<=" +
         month + " ORDER BY r.effective_month DESC LIMIT 1)";
}

// The rate row in force: the student's own when there is one, else the class's.
constexpr const char* kRateInForce = "coalesce(d.own,(SELECT k.rate_id FROM class_rates k WHERE "
                                     "k.class_id=d.class_id AND k.month=d.month))";

class Institute : public quill::bench::ScratchInstitute {
 public:
  Institute()
      : ScratchInstitute("quill-dues-bench-" + std::to_string(::getpid()),
                         std::make_shared<quill::FixedClock>(std::chrono::sys_days{std::chrono::year{2026} / 3 / 3} +
                                                             std::chrono::minutes(23 * 60 + 30))) {
    must(sign_up_owner().has_value(), "sign-up");
    sqlite3* db = this->db();
    auto run = [&](const std::string& sql, const quill::SqlParams& params = {}) {
      auto done = quill::execute(db, sql, params);
      must(done.has_value(), sql + ": " + (done ? "" : done.error().message));
    };
    const std::string counter = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<" +
                                std::to_string(kStudents - 1) + ") ";
    must(quill::execute_script(db, "BEGIN").has_value(), "begin");
    run("UPDATE billing_settings SET time_zone='Asia/Colombo',start_month=?", {std::string(kStart)});
    run("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM k WHERE i<" + std::to_string(kClasses - 1) +
        ") INSERT INTO classes(id,name,created_at,fee_minor,fee_currency) SELECT printf('class-%02d',i),"
        "printf('Class %02d',i),'2025-01-01T00:00:00+00:00',CASE WHEN i=0 THEN 250000 END,'LKR' FROM k");
    run("INSERT INTO fee_rates SELECT 'rate-'||id,id,NULL,'2020-01',250000,'LKR' FROM classes");
    run("INSERT INTO fee_rates SELECT 'stop-'||id,id,NULL,'2025-05',NULL,'LKR' FROM classes WHERE id<>'class-00'");
    run(counter +
        "INSERT INTO students(id,name,card_code,created_at) SELECT printf('student-%06d',i),'Student '||i,"
        "printf('CARD%06d',i),'2025-01-01T00:00:00+00:00' FROM n");
    run(counter +
        "INSERT INTO enrollments(student_id,class_id,active,enrolled_at) SELECT printf('student-%06d',i),"
        "printf('class-%02d',i%" + std::to_string(kClasses) + "),1,'2025-03-01T00:00:00+00:00' FROM n");
    run("INSERT INTO billing_periods SELECT 'period-'||student_id,student_id,class_id,'2025-03',NULL FROM enrollments");
    user_ = quill::query_rows(db, "SELECT id FROM users LIMIT 1").value().front()["id"].get<std::string>();
    run("INSERT INTO fee_charges(id,student_id,class_id,month,amount_minor,currency,created_at,created_by) "
        "SELECT 'charge-'||m.month||'-'||e.student_id,e.student_id,e.class_id,m.month,250000,'LKR',"
        "'2025-03-01T00:00:00Z',? FROM enrollments e,(SELECT '2025-03' AS month UNION ALL SELECT '2025-04') m",
        {user_});
    must(quill::execute_script(db, "COMMIT; ANALYZE;").has_value(), "commit");
  }

  sqlite3* db() {
    auto repository = quill::lock_repository(state());
    return (*repository)->db();
  }
  quill::OpResult dues() {
    auto repository = quill::lock_repository(state());
    return quill::dispatch_fee_operation(**repository, "billingDues", Json::object());
  }
  // Takes the file back to before the first call.
  void forget_new_charges() {
    must(quill::execute_script(db(),
                               "BEGIN; DELETE FROM fee_audit; DELETE FROM fee_charges WHERE month>'2025-04'; COMMIT;")
             .has_value(),
         "forget the new charges");
  }

  // The floor: the missing charges and their audit rows inserted set-wise, then the month's
  // unpaid and partly paid rows read in one query, each as a JSON object of every column as a value
  // with its status, the form the operation answers. Answers the number of rows.
  std::size_t floor() {
    sqlite3* db = this->db();
    auto step = [&](const std::string& sql, const quill::SqlParams& params) {
      auto done = quill::execute(db, sql, params);
      must(done.has_value(), sql + ": " + (done ? "" : done.error().message));
    };
    must(quill::execute_script(db, "BEGIN").has_value(), "floor begin");
    const auto last = quill::query_rows(db, "SELECT coalesce(max(rowid),0) AS n FROM fee_charges").value();
    const std::int64_t before = last.front()["n"].get<std::int64_t>();
    step(std::string(kMonthsAndRates) +
             ",due AS (SELECT p.student_id,p.class_id,m.month," +
             own_rate("m.month") +
             " AS own FROM billing_periods p CROSS JOIN priced m ON m.class_id=p.class_id AND "
             "m.month>=p.start_month AND (p.end_month IS NULL OR m.month<=p.end_month) WHERE NOT EXISTS(SELECT 1 "
             "FROM fee_charges q WHERE q.student_id=p.student_id AND q.class_id=p.class_id AND q.month=m.month)) "
             "INSERT INTO fee_charges(id,student_id,class_id,month,amount_minor,currency,created_at,created_by) "
             "SELECT lower(hex(randomblob(16))),d.student_id,d.class_id,d.month,r.amount_minor,"
             "coalesce(r.currency,c.fee_currency),?3,?4 FROM due d JOIN fee_rates r ON r.id=" +
             kRateInForce + " JOIN classes c ON c.id=d.class_id WHERE r.amount_minor IS NOT NULL",
         {std::string(kStart), std::string(kCurrent), std::string(kNow), user_});
    step("INSERT INTO fee_audit SELECT lower(hex(randomblob(16))),q.id,NULL,'issue','Automatic monthly fee','null',"
         "json_object('amount_minor',q.amount_minor,'amount_required',json('false'),'balance_minor',q.amount_minor,"
         "'cancelled',0,'class_id',q.class_id,'class_name',c.name,'currency',q.currency,'id',NULL,'month',q.month,"
         "'overdue',json(CASE WHEN q.month<?2 AND q.amount_minor>0 THEN 'true' ELSE 'false' END),'paid_minor',0,"
         "'status',CASE WHEN q.amount_minor=0 THEN 'Waived' ELSE 'Unpaid' END,'student_id',q.student_id,"
         "'student_name',s.name),?3,?4 FROM fee_charges q JOIN students s ON s.id=q.student_id JOIN classes c ON "
         "c.id=q.class_id WHERE q.rowid>?1",
         {before, std::string(kCurrent), std::string(kNow), user_});
    sqlite3_stmt* read = nullptr;
    const std::string dues =
        std::string(kMonthsAndRates) +
        ",due AS (SELECT p.student_id,p.class_id,?2 AS month," + own_rate("?2") +
        " AS own FROM billing_periods p WHERE p.start_month<=?2 AND (p.end_month IS NULL OR p.end_month>=?2) AND "
        "NOT EXISTS(SELECT 1 FROM fee_charges q WHERE q.student_id=p.student_id AND q.class_id=p.class_id AND "
        "q.month=?2)) "
        "SELECT q.id,q.student_id,q.class_id,q.month,q.amount_minor,q.currency,q.cancelled,q.created_at,"
        "q.created_by,q.original_amount_minor,q.concession,q.discount_basis_points,s.name AS student_name,"
        "c.name AS class_name,COALESCE(SUM(CASE WHEN p.voided=0 THEN p.amount_minor ELSE 0 END),0) AS paid_minor "
        "FROM fee_charges q JOIN "
        "students s ON s.id=q.student_id JOIN classes c ON c.id=q.class_id LEFT JOIN fee_payments p ON "
        "p.charge_id=q.id WHERE q.month=?2 GROUP BY q.id HAVING q.cancelled=0 AND q.amount_minor>0 AND "
        "paid_minor<q.amount_minor "
        "UNION ALL SELECT NULL,d.student_id,d.class_id,?2,r.amount_minor,coalesce(r.currency,c.fee_currency),0,"
        "NULL,NULL,NULL,NULL,0,s.name,c.name,0 FROM due d JOIN students s ON s.id=d.student_id JOIN classes c ON "
        "c.id=d.class_id LEFT JOIN fee_rates r ON r.id=" +
        kRateInForce + " WHERE r.amount_minor IS NULL OR r.amount_minor<>0 ORDER BY 2,3";
    must(sqlite3_prepare_v2(db, dues.c_str(), -1, &read, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
    const int columns = sqlite3_column_count(read);
    sqlite3_bind_text(read, 1, kStart, -1, SQLITE_STATIC);
    sqlite3_bind_text(read, 2, kCurrent, -1, SQLITE_STATIC);
    // Each row as a JSON object, keys ascending, as every operation answers a row; with its status.
    Json rows = Json::array();
    while (sqlite3_step(read) == SQLITE_ROW) {
      Json row = quill::row_to_json(read);
      const bool known = sqlite3_column_type(read, 4) == SQLITE_INTEGER;
      row["status"] = known && sqlite3_column_int64(read, columns - 1) > 0 ? "Partially paid" : "Unpaid";
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(read);
    must(quill::execute_script(db, "COMMIT").has_value(), "floor commit");
    benchmark::DoNotOptimize(rows);
    return rows.size();
  }

 private:
  std::string user_;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the call and, beside it, the floor; `fresh` takes the file back before each of them.
void run_beside_floor(benchmark::State& state, bool fresh) {
  Institute institute;
  if (!fresh) must(institute.dues().has_value(), "the call before the second");
  std::vector<double> calls;
  std::vector<double> floors;
  for (auto _ : state) {
    if (fresh) institute.forget_new_charges();
    auto start = std::chrono::steady_clock::now();
    auto dues = institute.dues();
    calls.push_back(seconds_since(start));
    if (!dues || dues->size() != kStudents) {
      state.SkipWithError(dues ? "billingDues did not answer every student" : dues.error().c_str());
      break;
    }
    if (fresh) institute.forget_new_charges();
    start = std::chrono::steady_clock::now();
    const std::size_t rows = institute.floor();
    floors.push_back(seconds_since(start));
    if (rows != kStudents) {
      state.SkipWithError("the floor did not read every student's dues");
      break;
    }
    state.SetIterationTime(calls.back());
  }
  if (calls.empty() || floors.empty()) return;
  std::sort(calls.begin(), calls.end());
  std::sort(floors.begin(), floors.end());
  const double call = calls[calls.size() / 2];
  const double floor = floors[floors.size() / 2];
  state.counters["call_ms"] = call * 1000;
  state.counters["floor_ms"] = floor * 1000;
  state.counters["ratio"] = call / floor;
}

void BM_DuesEveryClassFirstCall(benchmark::State& state) { run_beside_floor(state, true); }
BENCHMARK(BM_DuesEveryClassFirstCall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DuesEveryClassSecondCall(benchmark::State& state) { run_beside_floor(state, false); }
BENCHMARK(BM_DuesEveryClassSecondCall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
