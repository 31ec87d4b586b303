// queryDirectory over 100,000 students (first page, a middle page, a broad and a narrow name
// search) and one sign-in, each through the operation router with the repository lock held as the
// page's calls are. Each directory figure has a floor beside it: the hand-written query on the same
// connection, statements prepared once, answering the same rows and total as plain values.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "bench/support/scratch_institute.h"
#include "db/sql.h"
#include "router.h"

namespace {

using quill::Json;
using quill::bench::must;

// The middle page, the size of the broad search and the offsets of the floors all follow from this
// number.
constexpr int kStudents = 100'000;
using quill::bench::kOwnerPassword;

// Signs up the owner, then adds the students in one transaction, so that SQLite does not commit
// 100,000 inserts one by one.
class Institute : public quill::bench::ScratchInstitute {
 public:
  Institute() : ScratchInstitute("quill-directory-bench-" + std::to_string(::getpid())) {
    sign_up_owner();
    auto repository = quill::lock_repository(state());
    sqlite3* db = (*repository)->db();
    must(quill::execute_script(db, "BEGIN").has_value(), "begin");
    static const char* first_names[] = {"Amal", "Nimal", "Kasun", "Dilini", "Tharushi", "Ravi", "Sahan", "Ishara"};
    for (int i = 0; i < kStudents; ++i) {
      // Starting at 1,000,000 gives each id seven digits, up to 1099999, so ids sort the same as
      // text and as numbers.
      const std::string id = std::to_string(1'000'000 + i);
      // The name carries the id, which lets a name search pick out a few students: number 3 is
      // "Dilini Perera 1000003". Every tenth student, from number 0, is inactive. The Dilinis have
      // the numbers 3, 11, 19 and so on, all odd, so none of them is inactive and the broad search
      // finds all 12,500.
      must(quill::execute(
               db,
               "INSERT INTO students(id,name,card_code,created_at,active) "
               "VALUES(?,?,?,'2026-01-01T00:00:00+00:00',?)",
               {id, std::string(first_names[i % 8]) + " Perera " + id, "CARD" + id, std::int64_t{i % 10 != 0}})
               .has_value(),
           "insert a student");
    }
    must(quill::execute_script(db, "COMMIT").has_value(), "commit");
  }

  // The lock is held only while the handle is fetched. The connection still belongs to the
  // repository, so callers must not close it.
  sqlite3* db() {
    auto repository = quill::lock_repository(state());
    return (*repository)->db();
  }
};

Institute& institute() {
  static Institute shared;
  return shared;
}

// Times whole calls through the router. An error ends the run at once, because SkipWithError does
// not leave a range-based loop by itself.
void run_query(benchmark::State& state, const Json& input) {
  Institute& data = institute();
  for (auto _ : state) {
    auto page = data.call("queryDirectory", input);
    if (!page) {
      state.SkipWithError(page.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(page);
  }
}

// Owns one prepared statement for the length of a run. If preparing fails, raw stays null, which
// run_floor checks before use and sqlite3_finalize accepts.
struct Statement {
  explicit Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr); }
  ~Statement() { sqlite3_finalize(raw); }
  sqlite3_stmt* raw = nullptr;
};

// The floor: the total and the page's rows (every column as a value) straight from SQLite.
void run_floor(benchmark::State& state, const char* condition, const std::vector<std::string>& texts, std::int64_t active,
               std::int64_t page_size, std::int64_t page) {
  sqlite3* db = institute().db();
  const std::string count_sql = std::string("SELECT count(*) FROM students ") + condition;
  // The inner query sorts and cuts down to the page's row ids, and only those rows are then
  // fetched in full. The order is repeated outside because a join does not promise to keep the
  // inner one.
  const std::string page_sql = std::string("SELECT t.* FROM (SELECT rowid AS r FROM students ") + condition +
                               " ORDER BY name COLLATE NOCASE,id LIMIT ? OFFSET ?) AS p JOIN students AS t ON "
                               "t.rowid=p.r ORDER BY t.name COLLATE NOCASE,t.id";
  Statement count(db, count_sql.c_str());
  Statement rows(db, page_sql.c_str());
  if (count.raw == nullptr || rows.raw == nullptr) {
    state.SkipWithError(sqlite3_errmsg(db));
    return;
  }
  // Returns the next free position, where the page size and offset go: 3 and 4 after a text and
  // active, 1 and 2 when there is no condition. SQLITE_STATIC means SQLite keeps no copy, so the
  // loop must refer to the caller's strings themselves.
  auto bind = [&](sqlite3_stmt* statement) {
    int index = 1;
    for (const std::string& text : texts) sqlite3_bind_text(statement, index++, text.c_str(), -1, SQLITE_STATIC);
    if (active >= 0) sqlite3_bind_int64(statement, index++, active);
    return index;
  };
  for (auto _ : state) {
    bind(count.raw);
    sqlite3_step(count.raw);
    std::int64_t total = sqlite3_column_int64(count.raw, 0);
    // A statement must be reset before it can be bound again in the next iteration.
    sqlite3_reset(count.raw);
    const int next = bind(rows.raw);
    sqlite3_bind_int64(rows.raw, next, page_size);
    // Pages count from 1: page 1 skips nothing, and page 1,000 at 50 rows skips 49,950.
    sqlite3_bind_int64(rows.raw, next + 1, (page - 1) * page_size);
    std::vector<std::vector<std::string>> values;
    while (sqlite3_step(rows.raw) == SQLITE_ROW) {
      auto& row = values.emplace_back();
      for (int i = 0; i < sqlite3_column_count(rows.raw); ++i) {
        const auto* text = sqlite3_column_text(rows.raw, i);
        // Copied at once, since SQLite's pointer lasts only until the next step; a NULL column
        // becomes an empty string.
        row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
      }
    }
    sqlite3_reset(rows.raw);
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(values);
  }
}

// 100,000 students at 50 a page make 2,000 pages, half of which is 1,000. The 50 must match the
// page size in both middle-page benchmarks.
constexpr std::int64_t kMiddle = kStudents / 50 / 2;

void BM_DirectoryFirstPage(benchmark::State& state) {
  run_query(state, {{"entity", "students"}, {"pageSize", 50}, {"page", 1}});
}
void BM_DirectoryFirstPageFloor(benchmark::State& state) { run_floor(state, "", {}, -1, 50, 1); }
void BM_DirectoryMiddlePage(benchmark::State& state) {
  run_query(state, {{"entity", "students"}, {"pageSize", 50}, {"page", kMiddle}});
}
void BM_DirectoryMiddlePageFloor(benchmark::State& state) { run_floor(state, "", {}, -1, 50, kMiddle); }
// One name in eight: 12.5 % of the students.
void BM_DirectorySearchBroad(benchmark::State& state) {
  run_query(state, {{"entity", "students"}, {"pageSize", 20}, {"search", "dilini"}, {"status", "active"}});
}
void BM_DirectorySearchBroadFloor(benchmark::State& state) {
  // LIKE ignores the case of ASCII letters, so the lower-case pattern finds "Dilini". The page
  // size and status must stay the same as in the router's search, or the floor would measure other
  // work.
  run_floor(state, "WHERE name LIKE ? ESCAPE '\\' AND active=?", {"%dilini%"}, 1, 20, 1);
}
// Ten ids share the digits, one of them inactive: nine hits.
void BM_DirectorySearchNarrow(benchmark::State& state) {
  run_query(state, {{"entity", "students"}, {"pageSize", 20}, {"search", "perera 100001"}, {"status", "active"}});
}
void BM_DirectorySearchNarrowFloor(benchmark::State& state) {
  // The pattern fits ids 1000010 to 1000019, and the first of these, student number 10, is the
  // inactive one.
  run_floor(state, "WHERE name LIKE ? ESCAPE '\\' AND active=?", {"%perera 100001%"}, 1, 20, 1);
}

void BM_SignIn(benchmark::State& state) {
  Institute& data = institute();
  for (auto _ : state) {
    auto profile = data.call("signIn", {{"email", "owner@example.com"}, {"password", kOwnerPassword}});
    if (!profile) {
      state.SkipWithError(profile.error().c_str());
      return;
    }
  }
}

// Each floor is registered right after its benchmark, so the two figures stand together in the
// output.
BENCHMARK(BM_DirectoryFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryFirstPageFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryMiddlePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryMiddlePageFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectorySearchBroad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectorySearchBroadFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectorySearchNarrow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectorySearchNarrowFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignIn)->Unit(benchmark::kMillisecond);

}  // namespace
