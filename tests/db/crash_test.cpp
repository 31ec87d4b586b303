// A start killed at any write to disk — in the middle of the migrations or of the import of an
// older installation's database — leaves the old state or the new one, never a mix, and the next
// start completes. The kill comes from a child process's own file layer: every write, sync,
// truncation and deletion the engine asks for is counted, and the Nth is never carried out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

#include "db/database_file.h"
#include "db/schema.h"
#include "db/sql.h"
#include "setup.h"
#include "support/file_layer.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

// ---- a file layer that kills its own process at the Nth durable operation ----

long g_kill_at = 0;
long g_operations = 0;

// In the child only: every connection opened from now on goes through the counting layer, which
// stands right on the system's own (every page read through it too) and lives until the child ends.
void arm_kill_at(long n) {
  g_kill_at = n;
  g_operations = 0;
  new testing::InterposedFileLayer(
      [](testing::FileChange) {
        if (++g_operations == g_kill_at) ::kill(::getpid(), SIGKILL);
        return SQLITE_OK;
      },
      {.below = "unix", .memory_mapped_reads = false});
}

enum class Outcome { Killed, Completed, Failed };

// Runs one start in a child process that dies at the Nth operation.
Outcome start_killed_at(long n, const SetupOptions& options) {
  const pid_t child = ::fork();
  if (child == 0) {
    arm_kill_at(n);
    auto state = setup_application(options);
    ::_exit(state ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return Outcome::Killed;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Outcome::Completed;
  return Outcome::Failed;
}

// ---- what a file holds ----

const auto kClock = std::make_shared<FixedClock>(std::chrono::sys_days{std::chrono::year{2025} / 3 / 31} + 20h);

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Rows rows_of(sqlite3* db, std::string_view sql) {
  auto rows = query_rows(db, sql);
  EXPECT_TRUE(rows.has_value()) << sql << ": " << rows.error();
  return rows.value_or(Rows{});
}

// Opens a file as the next start would find it, without changing its schema.
SqliteHandle inspect(const std::filesystem::path& path) {
  auto db = open_connection(path, SQLITE_OPEN_READWRITE);
  EXPECT_TRUE(db.has_value());
  return db ? std::move(*db) : nullptr;
}

Json schema_of(sqlite3* db) {
  return rows_of(db, "SELECT type,name,tbl_name,sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type,name");
}

Json records_of(sqlite3* db) {
  return Json{{"students", rows_of(db, "SELECT id,name,card_code FROM students ORDER BY id")},
              {"classes", rows_of(db, "SELECT id,name FROM classes ORDER BY id")},
              {"users", rows_of(db, "SELECT id,email FROM users ORDER BY id")}};
}

SetupOptions options_for(const std::filesystem::path& root) {
  SetupOptions options;
  options.data_folder = root / "roaming" / "app.ulvara.institute";
  options.roaming_folder = root / "roaming";
  options.clock = kClock;
  return options;
}

void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::remove_all(to);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

// The state a completed start leaves, to compare with.
struct Finished {
  Json schema;
  Json records;
};

Finished finish_normally(const std::filesystem::path& root) {
  auto state = setup_application(options_for(root));
  EXPECT_TRUE(state.has_value()) << (state ? "" : state.error());
  if (!state) return {};
  auto repository = lock_repository(**state);
  sqlite3* db = (*repository)->db();
  EXPECT_EQ(schema_version(db).value_or(-1), kSchemaVersion);
  EXPECT_EQ(quick_check(db).value_or(""), "ok");
  EXPECT_EQ(rows_of(db, "SELECT count(*) AS n FROM billing_settings")[0]["n"], 1);
  return Finished{schema_of(db), records_of(db)};
}

// ---- the two scenarios ----

// How a run of killed starts went.
struct KillRun {
  long killed = 0;
  bool completed = false;
};

// First a normal start from a copy of `pristine` in `reference_root`, which must keep `records`,
// to compare with. Then kills a start from `pristine` at its first durable operation, then at its
// second, and so on until a start completes. After each, `look` checks the files that start left
// in `work` (told the operation it died at), and the next normal start from there must reach the
// reference schema with `records` kept.
void kill_at_each_operation(const std::filesystem::path& pristine, const std::filesystem::path& reference_root,
                            const std::filesystem::path& work, const Json& records,
                            const std::function<void(long)>& look, KillRun& run) {
  copy_tree(pristine, reference_root);
  const Finished reference = finish_normally(reference_root);
  ASSERT_EQ(reference.records, records);

  for (long n = 1; n < 5000 && !run.completed; ++n) {
    copy_tree(pristine, work);
    const Outcome outcome = start_killed_at(n, options_for(work));
    ASSERT_NE(outcome, Outcome::Failed) << "start failed at operation " << n;
    if (outcome == Outcome::Completed) {
      run.completed = true;
    } else {
      ++run.killed;
    }
    look(n);
    if (::testing::Test::HasFatalFailure()) return;
    const Finished next = finish_normally(work);
    ASSERT_EQ(next.schema, reference.schema) << "operation " << n;
    ASSERT_EQ(next.records, records) << "operation " << n;
  }
}

void add_students(sqlite3* db, int count) {
  auto transaction = Transaction::begin(db);
  ASSERT_TRUE(transaction.has_value());
  ASSERT_TRUE(execute(db, "INSERT INTO users(id,name,email,password_salt,password_hash,role,created_at) VALUES('u1','Owner','o@x.lk','s','h','owner','t')").has_value());
  ASSERT_TRUE(execute(db, "INSERT INTO classes(id,name,created_at) VALUES('c1','Maths','t')").has_value());
  for (int i = 0; i < count; ++i) {
    const std::string id = "s" + std::to_string(1000 + i);
    ASSERT_TRUE(execute(db, "INSERT INTO students(id,name,card_code,created_at) VALUES(?,?,?,'t')",
                        {id, "Student " + std::string(200, 'x') + id, "CARD" + id})
                    .has_value());
    ASSERT_TRUE(execute(db, "INSERT INTO enrollments(student_id,class_id) VALUES(?,'c1')", {id}).has_value());
  }
  ASSERT_TRUE(transaction->commit().has_value());
}

TEST(CrashSafety, StartKilledDuringTheMigrationsFindsTheOldOrTheNewSchema) {
  testing::TempDir temp;
  const auto pristine = temp.path() / "pristine";
  const auto data = options_for(pristine).data_folder;
  std::filesystem::create_directories(data);
  Json old_schema, old_records;
  {
    auto db = open_database(data / "institute.sqlite");
    ASSERT_TRUE(db.has_value());
    auto transaction = Transaction::begin(db->get());
    for (int v = 1; v <= 3; ++v) ASSERT_TRUE(apply_migration(db->get(), v, *kClock).has_value());
    ASSERT_TRUE(transaction->commit().has_value());
    add_students(db->get(), 60);
    old_schema = schema_of(db->get());
    old_records = records_of(db->get());
  }

  const auto work = temp.path() / "work";
  long old_state = 0, new_state = 0;
  KillRun run;
  ASSERT_NO_FATAL_FAILURE(kill_at_each_operation(
      pristine, temp.path() / "reference", work, old_records,
      [&](long n) {
        SqliteHandle db = inspect(options_for(work).data_folder / "institute.sqlite");
        ASSERT_TRUE(db);
        ASSERT_EQ(quick_check(db.get()).value_or(""), "ok") << "operation " << n;
        const int version = schema_version(db.get()).value_or(-1);
        ASSERT_TRUE(version == 3 || version == kSchemaVersion) << "operation " << n << ": version " << version;
        if (version == 3) {
          ++old_state;
          ASSERT_EQ(schema_of(db.get()), old_schema) << "operation " << n;
        } else {
          ++new_state;
          // The user columns may still be missing: they are added after the migrations commit.
          ASSERT_EQ(rows_of(db.get(), "SELECT count(*) AS n FROM billing_periods")[0]["n"], 60) << "operation " << n;
        }
        ASSERT_EQ(records_of(db.get()), old_records) << "operation " << n;
      },
      run));
  EXPECT_TRUE(run.completed);
  EXPECT_GT(old_state, 0);
  EXPECT_GT(new_state, 0);
  std::printf("migration: killed at %ld operations (%ld old, %ld new)\n", run.killed, old_state, new_state);
}

TEST(CrashSafety, StartKilledDuringTheImportFindsNoDatabaseOrTheWholeCopy) {
  testing::TempDir temp;
  const auto pristine = temp.path() / "pristine";
  const auto legacy_folder = pristine / "roaming" / "quillstead";
  std::filesystem::create_directories(legacy_folder);
  Json legacy_records;
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((legacy_folder / "institute.sqlite").c_str(), &raw), SQLITE_OK);
    SqliteHandle db(raw);
    ASSERT_TRUE(execute_script(db.get(), kBaseScript.substr(kBaseScript.find("CREATE"))).has_value());
    add_students(db.get(), 60);
    legacy_records = records_of(db.get());
  }
  const std::string legacy_bytes = file_bytes(legacy_folder / "institute.sqlite");

  const auto work = temp.path() / "work";
  long nothing = 0, copied = 0;
  KillRun run;
  ASSERT_NO_FATAL_FAILURE(kill_at_each_operation(
      pristine, temp.path() / "reference", work, legacy_records,
      [&](long n) {
        ASSERT_EQ(file_bytes(work / "roaming" / "quillstead" / "institute.sqlite"), legacy_bytes) << "operation " << n;
        const auto database = options_for(work).data_folder / "institute.sqlite";
        if (!std::filesystem::exists(database)) {
          ++nothing;
        } else {
          ++copied;
          SqliteHandle db = inspect(database);
          ASSERT_TRUE(db);
          ASSERT_EQ(quick_check(db.get()).value_or(""), "ok") << "operation " << n;
          ASSERT_EQ(records_of(db.get()), legacy_records) << "operation " << n;
        }
      },
      run));
  EXPECT_TRUE(run.completed);
  EXPECT_GT(nothing, 0);
  EXPECT_GT(copied, 0);
  std::printf("import: killed at %ld operations (%ld before the database appeared, %ld after)\n", run.killed, nothing,
              copied);
}

}  // namespace
}  // namespace quill
