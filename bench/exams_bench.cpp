// The results summary over 100,000 published results (100 exams of 1,000 students), the size an
// institute reaches after a few years, and the CSV report built from it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/reply_text.h"
#include "db/sql.h"
#include "exams/csv_report.h"
#include "exams/router.h"
#include "setup.h"

namespace {

using quill::Json;

// Multiplied together these give the 100,000 stored results. The ids "student-42" and "2025" used
// as filters further down depend on at least 43 students and more than 50 exams being filled in.
constexpr int kExams = 100;
constexpr int kStudents = 1000;

// A complete application on a scratch folder, filled once and then only queried by the benchmarks.
// Every setup step that fails aborts the process, because timings over a half-filled database
// would mean nothing.
struct Institute {
  std::filesystem::path folder;
  std::shared_ptr<quill::AppState> state;

  Institute() {
    std::string pattern = (std::filesystem::temp_directory_path() / "exams-bench-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so the string must be writable, and afterwards it
    // holds the name of the folder actually created.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    quill::SetupOptions options;
    options.data_folder = folder / "data";
    auto made = quill::setup_application(options);
    if (!made) std::abort();
    state = *made;
    auto lock = quill::lock_repository(*state);
    if (!lock) std::abort();
    quill::Repository& repository = **lock;
    // Set before the untimed dispatch below; its id is that of the owner row that fill inserts.
    repository.session = Json{{"id", "owner"}, {"role", "owner"}};
    fill(repository.db());
    // One untimed run, so the first benchmark does not pay for the cold page cache.
    if (!quill::dispatch_exams(repository, "academicSummary", nullptr)) std::abort();
  }

  ~Institute() {
    // Let go of the application before deleting the folder that holds its data. The error_code
    // overload keeps a failed removal from throwing out of the destructor.
    state.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  static void run(sqlite3* db, const std::string& sql, const quill::SqlParams& params = {}) {
    if (!quill::execute(db, sql, params)) std::abort();
  }

  // Inserts everything in one transaction, since otherwise each of the 100,000-odd inserts would
  // commit by itself. Parents go in before the rows that name them: subjects and teachers, then
  // classes, students, exams and results.
  static void fill(sqlite3* db) {
    run(db, "BEGIN");
    run(db, "INSERT INTO users(id,name,email,password_salt,password_hash,role,created_at) VALUES('owner','Owner','o@x','','','owner','')");
    for (int s = 0; s < 10; ++s) {
      const std::string n = std::to_string(s);
      run(db, "INSERT INTO subjects(id,name,created_at,updated_at) VALUES(?,?,'','')", {"subject-" + n, "Subject " + n});
      run(db, "INSERT INTO teachers(id,name,email,phone,created_at,updated_at) VALUES(?,?,'','','','')",
          {"teacher-" + n, "Teacher " + n});
      run(db, "INSERT INTO classes(id,name,created_at,subject_id,instructor_id) VALUES(?,?,'',?,?)",
          {"class-" + n, "Class " + n, "subject-" + n, "teacher-" + n});
    }
    for (int i = 0; i < kStudents; ++i) {
      const std::string n = std::to_string(i);
      run(db, "INSERT INTO students(id,name,card_code,created_at) VALUES(?,?,?,'')", {"student-" + n, "Student " + n, n});
    }
    for (int e = 0; e < kExams; ++e) {
      const std::string n = std::to_string(e);
      // The same remainder picks class, subject and teacher, so it agrees with the ten sets made
      // above and gives each class ten exams.
      const std::string c = std::to_string(e % 10);
      // Starting at 1000 keeps every id at four digits, exam-1000 to exam-1099, so text order is
      // also numeric order.
      const std::string id = "exam-" + std::to_string(1000 + e);
      char date[16];
      // Exam 13 falls on 2024-02-14. The day stops at 28, so it exists in every month. The pair
      // repeats after 84 exams: exam 84 shares 2024-01-01 with exam 0, and ordering by date then
      // has to fall back on the title.
      std::snprintf(date, sizeof date, "2024-%02d-%02d", 1 + e % 12, 1 + e % 28);
      // There is no column list, so the values must follow the table's column order. Exams 0 to 49
      // get academic year 2024 and the rest 2025, whatever the exam date says.
      run(db,
          "INSERT INTO exams VALUES(?,?,?,?,?,?,?,?,?,10000,'', 'published',0,2,1)",
          {id, "Exam " + n, "class-" + c, "subject-" + c, "Subject " + c, "teacher-" + c, "Teacher " + c,
           std::string(date), std::string(e < 50 ? "2024" : "2025")});
      for (int i = 0; i < kStudents; ++i) {
        // Repeatable in place of random. Modulo 100 the student's step is 29, which shares no
        // factor with 100, so 1,000 students hit each roll ten times: every exam has 30 absent, 20
        // exempt and 950 scored. The largest sum is about 105 million, well inside an int.
        const int roll = (e * 7919 + i * 104729) % 100;
        const std::string student = "student-" + std::to_string(i);
        if (roll < 3) {
          run(db, "INSERT INTO exam_results VALUES(?,?,'absent',NULL)", {id, student});
        } else if (roll < 5) {
          run(db, "INSERT INTO exam_results VALUES(?,?,'exempt',NULL)", {id, student});
        } else {
          // Modulo 10001 allows 0 to 10000 inclusive, the full range up to the 10000 stored with
          // the exam. Exam 1, student 0 gets 31; exam 99, student 999 gets 20052 % 10001 % 10001,
          // wrapped to 10051 - 10001 = 50.
          run(db, "INSERT INTO exam_results VALUES(?,?,'scored',?)", {id, student, std::int64_t{(e * 31 + i * 17) % 10001}});
        }
      }
    }
    run(db, "COMMIT");
  }
};

// Built on the first call and shared by all the benchmarks here. Callers reach it before their
// timed loop, so the filling is not measured.
Institute& institute() {
  static Institute instance;
  return instance;
}

// Takes the lock once, outside the loop, so the figures cover the dispatch alone.
void run_operation(benchmark::State& state, const char* method, const Json& input) {
  auto lock = quill::lock_repository(*institute().state);
  if (!lock) std::abort();
  for (auto _ : state) {
    auto answer = quill::dispatch_exams(**lock, method, input);
    if (!answer) state.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
  // Counts stored results, not rows answered: the one-year and one-student runs also report
  // 100,000 items an iteration.
  state.SetItemsProcessed(state.iterations() * kExams * kStudents);
}

void BM_AcademicSummary_All(benchmark::State& state) { run_operation(state, "academicSummary", nullptr); }
void BM_AcademicSummary_OneYear(benchmark::State& state) {
  run_operation(state, "academicSummary", Json{{"academicYear", "2025"}});
}
void BM_AcademicSummary_OneStudent(benchmark::State& state) {
  run_operation(state, "academicSummary", Json{{"studentId", "student-42"}});
}
void BM_AcademicCsv_All(benchmark::State& state) { run_operation(state, "academicCsv", nullptr); }

BENCHMARK(BM_AcademicSummary_All)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AcademicSummary_OneYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AcademicSummary_OneStudent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AcademicCsv_All)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The result query read through the shared row reader, every row a JSON object: for comparison
// with the summary, which writes its rows' text straight from the statement.
void BM_ResultQueryOnly(benchmark::State& state) {
  auto lock = quill::lock_repository(*institute().state);
  if (!lock) std::abort();
  for (auto _ : state) {
    // The 100.0 makes the division real: 31 units of 10000 give 0.31, where integers would give 0.
    // Absent and exempt rows get a NULL percentage.
    auto rows = quill::query_rows((*lock)->db(),
                                  "SELECT e.id AS exam_id,e.title,e.class_id,c.name AS class_name,e.subject_id,e.subject_name,"
                                  "e.teacher_id,e.teacher_name,e.exam_date,e.academic_year,e.max_mark_units,e.state,"
                                  "e.archived,r.student_id,s.name AS student_name,r.status,r.mark_units,CASE WHEN "
                                  "r.status='scored' THEN r.mark_units*100.0/e.max_mark_units ELSE NULL END AS percentage "
                                  "FROM exams e JOIN classes c ON c.id=e.class_id JOIN exam_results r ON r.exam_id=e.id "
                                  "JOIN students s ON s.id=r.student_id ORDER BY e.exam_date,e.title,s.name");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ResultQueryOnly)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The whole reply as the shell sends it: the summary and its text inside the {"ok":…} envelope.
void BM_AcademicSummaryReplyText(benchmark::State& state) {
  auto lock = quill::lock_repository(*institute().state);
  if (!lock) std::abort();
  for (auto _ : state) {
    auto answer = quill::dispatch_exams(**lock, "academicSummary", nullptr);
    if (!answer) state.SkipWithError(answer.error().c_str());
    std::string text = quill::reply_envelope(answer);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_AcademicSummaryReplyText)->Unit(benchmark::kMillisecond);

void append_json_text(std::string& out, const unsigned char* text, int size) {
  out.push_back('"');
  for (int i = 0; i < size; ++i) {
    const unsigned char c = text[i];
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
}

// The floor of the whole reply: the same query's rows written straight from SQLite to JSON text,
// each row an object keyed by column name as the reply's rows are.
void BM_AcademicSummaryTextFloor(benchmark::State& state) {
  auto lock = quill::lock_repository(*institute().state);
  if (!lock) std::abort();
  sqlite3* db = (*lock)->db();
  sqlite3_stmt* statement = nullptr;
  // Prepared once, outside the loop, so only stepping and writing are timed.
  sqlite3_prepare_v2(db,
                     "SELECT e.id AS exam_id,e.title,e.class_id,c.name AS class_name,e.subject_id,e.subject_name,"
                     "e.teacher_id,e.teacher_name,e.exam_date,e.academic_year,e.max_mark_units,e.state,"
                     "e.archived,r.student_id,s.name AS student_name,r.status,r.mark_units,CASE WHEN "
                     "r.status='scored' THEN r.mark_units*100.0/e.max_mark_units ELSE NULL END AS percentage "
                     "FROM exams e JOIN classes c ON c.id=e.class_id JOIN exam_results r ON r.exam_id=e.id "
                     "JOIN students s ON s.id=r.student_id ORDER BY e.exam_date,e.title,s.name",
                     -1, &statement, nullptr);
  const int columns = sqlite3_column_count(statement);
  std::vector<std::string> keys;
  // Each key is stored with its quotes and colon, ready to append. The column names are plain
  // identifiers and need no escaping.
  for (int i = 0; i < columns; ++i) keys.push_back(std::string("\"") + sqlite3_column_name(statement, i) + "\":");
  for (auto _ : state) {
    std::string out = "{\"ok\":{\"rows\":[";
    bool first = true;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      out += first ? "{" : ",{";
      first = false;
      for (int i = 0; i < columns; ++i) {
        if (i > 0) out.push_back(',');
        out += keys[static_cast<std::size_t>(i)];
        // The type is asked for each value, because mark_units and percentage are NULL in some
        // rows and numbers in others.
        switch (sqlite3_column_type(statement, i)) {
          case SQLITE_INTEGER:
            out += std::to_string(sqlite3_column_int64(statement, i));
            break;
          case SQLITE_FLOAT: {
            char number[32];
            // Seventeen significant digits are enough to read back exactly the same double.
            std::snprintf(number, sizeof number, "%.17g", sqlite3_column_double(statement, i));
            out += number;
            break;
          }
          case SQLITE_TEXT:
            append_json_text(out, sqlite3_column_text(statement, i), sqlite3_column_bytes(statement, i));
            break;
          default:
            out += "null";
        }
      }
      out.push_back('}');
    }
    // Rewinds the statement so the next iteration runs the query from its first row.
    sqlite3_reset(statement);
    out += "]}}";
    benchmark::DoNotOptimize(out);
  }
  sqlite3_finalize(statement);
}
BENCHMARK(BM_AcademicSummaryTextFloor)->Unit(benchmark::kMillisecond);

}  // namespace
