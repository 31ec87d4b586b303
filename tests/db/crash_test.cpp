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
#include "support/temp_dir.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

// ---- a file layer that kills its own process at the Nth durable operation ----

long g_kill_at = 0;
long g_operations = 0;
sqlite3_vfs* g_real = nullptr;

void count_operation() {
  if (++g_operations == g_kill_at) ::kill(::getpid(), SIGKILL);
}

struct KillFile {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<KillFile*>(file)->real; }

int kill_close(sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); }
int kill_read(sqlite3_file* f, void* out, int n, sqlite3_int64 at) { return real_of(f)->pMethods->xRead(real_of(f), out, n, at); }
int kill_write(sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
  count_operation();
  return real_of(f)->pMethods->xWrite(real_of(f), in, n, at);
}
int kill_truncate(sqlite3_file* f, sqlite3_int64 size) {
  count_operation();
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int kill_sync(sqlite3_file* f, int flags) {
  count_operation();
  return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int kill_file_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }
int kill_lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
int kill_unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int kill_reserved(sqlite3_file* f, int* out) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out); }
int kill_control(sqlite3_file* f, int op, void* arg) { return real_of(f)->pMethods->xFileControl(real_of(f), op, arg); }
int kill_sector(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int kill_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int kill_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, out);
}
int kill_shm_lock(sqlite3_file* f, int offset, int n, int flags) { return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags); }
void kill_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int kill_shm_unmap(sqlite3_file* f, int remove) { return real_of(f)->pMethods->xShmUnmap(real_of(f), remove); }
int kill_fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  *out = nullptr;  // no memory-mapped reads: every page goes through xRead
  (void)f, (void)at, (void)n;
  return SQLITE_OK;
}
int kill_unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
  (void)f, (void)at, (void)p;
  return SQLITE_OK;
}

const sqlite3_io_methods kKillMethods = {
    3,           kill_close,    kill_read,     kill_write,   kill_truncate,  kill_sync,
    kill_file_size, kill_lock,  kill_unlock,   kill_reserved, kill_control,  kill_sector,
    kill_device, kill_shm_map,  kill_shm_lock, kill_shm_barrier, kill_shm_unmap, kill_fetch,
    kill_unfetch};

int kill_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* shim = reinterpret_cast<KillFile*>(file);
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  shim->base.pMethods = nullptr;
  const int rc = g_real->xOpen(g_real, name, shim->real, flags, out_flags);
  if (shim->real->pMethods != nullptr) shim->base.pMethods = &kKillMethods;
  return rc;
}

int kill_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  count_operation();
  return g_real->xDelete(g_real, name, sync_dir);
}

sqlite3_vfs g_kill_vfs;

// In the child only: every connection opened from now on goes through the counting layer.
void arm_kill_at(long n) {
  g_real = sqlite3_vfs_find("unix");
  g_kill_vfs = *g_real;
  g_kill_vfs.szOsFile = static_cast<int>(sizeof(KillFile)) + g_real->szOsFile;
  g_kill_vfs.zName = "kill-at";
  g_kill_vfs.pNext = nullptr;
  g_kill_vfs.xOpen = kill_open;
  g_kill_vfs.xDelete = kill_delete;
  g_kill_at = n;
  g_operations = 0;
  sqlite3_vfs_register(&g_kill_vfs, 1);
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
