// The log a stopped program leaves beside the database: replayed at the next start when it
// belongs to the file there, set aside (every byte kept) when the file is another state than the
// one the log was written for, such as a backup put in its place.
#include "db/log_beside.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/backup.h"
#include "db/database_file.h"
#include "db/sql.h"
#include "setup.h"
#include "support/file_layer.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

SetupOptions options_for(const fs::path& folder) {
  SetupOptions options;
  options.data_folder = folder;
  options.clock = std::make_shared<FixedClock>(std::chrono::sys_days{std::chrono::year{2026} / 2 / 3} + 9h);
  return options;
}

void add_students(sqlite3* db, int from, int count) {
  for (int i = from; i < from + count; ++i) {
    ASSERT_TRUE(execute(db, "INSERT INTO students(id,name,card_code,created_at) VALUES(?,?,?,'2026-01-01T00:00:00+00:00')",
                        {"s" + std::to_string(i), "Student " + std::to_string(i), "C" + std::to_string(i)}));
  }
}

// Starts the program in a child process, runs `body` on its database and ends the child without
// closing anything, as a program that stopped would: its log stays beside the database.
void stop_after(const fs::path& folder, const std::function<void(Repository&)>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    auto state = setup_application(options_for(folder));
    if (!state) ::_exit(2);
    auto repository = lock_repository(**state);
    if (!repository) ::_exit(3);
    body(**repository);
    ::_exit(::testing::Test::HasFailure() ? 4 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the stopped program's status " << status;
  ASSERT_TRUE(fs::exists(folder / "institute.sqlite-wal"));
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> set_aside_in(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("institute.sqlite-wal.not-replayed-")) found.push_back(entry.path());
  }
  return found;
}

// What the next start finds: the students' names by id, and whether the marker is there.
struct Found {
  std::vector<std::string> students;
  bool marker = false;
};

Found start_and_read(const fs::path& folder) {
  Found found;
  auto state = setup_application(options_for(folder));
  EXPECT_TRUE(state.has_value()) << state.error();
  if (!state) return found;
  auto repository = lock_repository(**state);
  sqlite3* db = (*repository)->db();
  EXPECT_EQ(quick_check(db).value_or(""), "ok");
  for (const Json& row : query_rows(db, "SELECT id||':'||name AS s FROM students ORDER BY id").value_or(Rows{})) {
    found.students.push_back(row["s"].get<std::string>());
  }
  found.marker = !query_rows(db, "SELECT 1 FROM settings WHERE key='marker'").value_or(Rows{}).empty();
  return found;
}

TEST(LogBeside, ALogLeftByAStoppedProgramIsReplayed) {
  struct Case {
    const char* name;
    void (*body)(Repository&);
    std::size_t students;
    const char* renamed;  // a student's name as the last change left it, or null
  };
  const Case cases[] = {
      {"rows added after a start", [](Repository& r) { add_students(r.db(), 0, 50); }, 50, nullptr},
      {"a row changed in place after the log started over",
       [](Repository& r) {
         add_students(r.db(), 0, 20);
         ASSERT_TRUE(execute_script(r.db(), "PRAGMA wal_checkpoint(TRUNCATE)"));
         ASSERT_TRUE(execute(r.db(), "UPDATE students SET name='Renamed 0' WHERE id='s0'"));
       },
       20, "s0:Renamed 0"},
      {"a checkpoint that copied part of the log",
       [](Repository& r) {
         add_students(r.db(), 0, 20);
         auto reader = open_connection(r.database_path);
         ASSERT_TRUE(reader.has_value());
         ASSERT_TRUE(execute_script(reader->get(), "BEGIN"));
         ASSERT_TRUE(query_rows_raw(reader->get(), "SELECT count(*) FROM students"));
         add_students(r.db(), 20, 20);
         ASSERT_TRUE(execute_script(r.db(), "PRAGMA wal_checkpoint(PASSIVE)"));
         ASSERT_TRUE(execute(r.db(), "UPDATE students SET name='Renamed 0' WHERE id='s0'"));
         reader->release();  // left open, as the stopped program leaves it
       },
       40, "s0:Renamed 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir temp;
    const fs::path folder = temp.path() / "app.ulvara.institute";
    ASSERT_NO_FATAL_FAILURE(stop_after(folder, c.body));
    const Found found = start_and_read(folder);
    EXPECT_EQ(found.students.size(), c.students);
    if (c.renamed != nullptr && !found.students.empty()) {
      EXPECT_EQ(found.students[0], c.renamed);
    }
    EXPECT_TRUE(set_aside_in(folder).empty());
  }
}

TEST(LogBeside, ALogWrittenForAnotherStateOfTheFileIsSetAsideWhole) {
  struct Case {
    const char* name;
    // Leaves, in `folder`, a database file and beside it a log that was not written for it.
    void (*arrange)(const fs::path& folder, const fs::path& elsewhere);
  };
  const Case cases[] = {
      {"a backup put in place after the program stopped",
       [](const fs::path& folder, const fs::path& elsewhere) {
         const fs::path backup = elsewhere / "institute-backup.sqlite";
         stop_after(folder, [&](Repository& r) {
           add_students(r.db(), 0, 3);
           ASSERT_TRUE(copy_database_to(r, backup).has_value());
           add_students(r.db(), 3, 1);
           ASSERT_TRUE(execute(r.db(), "INSERT INTO settings(key,value) VALUES('marker','after the backup')"));
         });
         fs::copy_file(backup, folder / "institute.sqlite", fs::copy_options::overwrite_existing);
       }},
      {"a log from another database",
       [](const fs::path& folder, const fs::path& elsewhere) {
         const fs::path other = elsewhere / "other";
         stop_after(other, [](Repository& r) {
           add_students(r.db(), 100, 200);
           ASSERT_TRUE(execute(r.db(), "INSERT INTO settings(key,value) VALUES('marker','other')"));
         });
         {
           auto state = setup_application(options_for(folder));
           ASSERT_TRUE(state.has_value()) << state.error();
           sqlite3* db = (*lock_repository(**state))->db();
           add_students(db, 0, 3);
           // Larger than the other database was when its log started.
           ASSERT_TRUE(execute(db, "INSERT INTO settings(key,value) VALUES('notes',hex(randomblob(60000)))"));
         }
         ASSERT_FALSE(fs::exists(folder / "institute.sqlite-wal"));
         fs::copy_file(other / "institute.sqlite-wal", folder / "institute.sqlite-wal");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir temp;
    const fs::path folder = temp.path() / "app.ulvara.institute";
    ASSERT_NO_FATAL_FAILURE(c.arrange(folder, temp.path()));
    const std::string log = file_bytes(folder / "institute.sqlite-wal");

    const Found found = start_and_read(folder);
    EXPECT_EQ(found.students, (std::vector<std::string>{"s0:Student 0", "s1:Student 1", "s2:Student 2"}));
    EXPECT_FALSE(found.marker);
    const auto aside = set_aside_in(folder);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(file_bytes(aside[0]) == log) << "the log set aside changed";
  }
}

// ---- a backup put back beside the log of a later session ----

std::string student_name(int i, char version) {
  // Renames keep each name's length and place in the name order, so no page splits, the file
  // keeps its size and the logged changes never touch the database's first page.
  char text[32];
  std::snprintf(text, sizeof text, "Student %03d %c", i, version);
  return text;
}

// The column the later sessions change: the name (an index follows it) or the phone (none does).
const char* g_changed = "name";

void rename_students(sqlite3* db, int from, int count, char version) {
  const std::string sql = std::string("UPDATE students SET ") + g_changed + "=? WHERE id=?";
  for (int i = from; i < from + count; ++i) {
    ASSERT_TRUE(execute(db, sql, {student_name(i, version), "s" + std::to_string(i)}));
  }
}

// Starts the program in a child process, runs `body` on its database and kills the child there.
void killed_after(const fs::path& folder, const std::function<void(Repository&)>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    auto state = setup_application(options_for(folder));
    if (!state) ::_exit(2);
    auto repository = lock_repository(**state);
    if (!repository) ::_exit(3);
    // Failures of earlier cases came with the fork; only the body's own count here.
    const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int parts_before = result->total_part_count();
    body(**repository);
    if (result->total_part_count() != parts_before) ::_exit(4);
    ::kill(::getpid(), SIGKILL);
    ::_exit(5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the killed program's status " << status;
  ASSERT_TRUE(fs::exists(folder / "institute.sqlite-wal"));
}

enum class BackupBy { kProgram, kPlainCopy };

// A backup taken after the first session, then half the students renamed in a second session
// that closed.
void backup_then_a_closed_session(const fs::path& folder, const fs::path& backup, BackupBy by) {
  {
    auto state = setup_application(options_for(folder));
    ASSERT_TRUE(state.has_value()) << state.error();
    auto repository = lock_repository(**state);
    sqlite3* db = (*repository)->db();
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(execute(db,
                          "INSERT INTO students(id,name,phone,card_code,created_at) "
                          "VALUES(?,?,?,?,'2026-01-01T00:00:00+00:00')",
                          {"s" + std::to_string(i), student_name(i, 'a'), student_name(i, 'a'), "C" + std::to_string(i)}));
    }
    if (by == BackupBy::kProgram) {
      ASSERT_TRUE(copy_database_to(**repository, backup).has_value());
    }
  }
  if (by == BackupBy::kPlainCopy) fs::copy_file(folder / "institute.sqlite", backup);
  {
    auto state = setup_application(options_for(folder));
    ASSERT_TRUE(state.has_value()) << state.error();
    rename_students((*lock_repository(**state))->db(), 0, 100, 'b');
  }
  ASSERT_FALSE(fs::exists(folder / "institute.sqlite-wal"));
}

// The same, the other half renamed in a third session that was killed at the end of
// `killed_session`; then the backup is put back over the file and the third session's log is left
// beside it.
void restore_backup_beside_a_later_log(const fs::path& folder, const fs::path& backup, BackupBy by,
                                       void (*killed_session)(Repository&)) {
  ASSERT_NO_FATAL_FAILURE(backup_then_a_closed_session(folder, backup, by));
  ASSERT_NO_FATAL_FAILURE(killed_after(folder, killed_session));
  fs::copy_file(backup, folder / "institute.sqlite", fs::copy_options::overwrite_existing);
}

TEST(LogBeside, ABackupPutBackBesideALaterSessionsLogIsServedAloneAndWhole) {
  struct Kill {
    const char* name;
    void (*session)(Repository&);
  };
  const Kill kills[] = {
      {"after every rename was saved", [](Repository& r) { rename_students(r.db(), 100, 100, 'c'); }},
      {"inside a transaction after half were saved",
       [](Repository& r) {
         rename_students(r.db(), 100, 50, 'c');
         ASSERT_TRUE(execute_script(r.db(), "BEGIN"));
         rename_students(r.db(), 150, 50, 'c');
       }},
      {"after a checkpoint, once the log had started over",
       [](Repository& r) {
         rename_students(r.db(), 100, 50, 'c');
         ASSERT_TRUE(execute_script(r.db(), "PRAGMA wal_checkpoint(TRUNCATE)"));
         rename_students(r.db(), 150, 50, 'c');
       }},
  };
  const std::pair<const char*, BackupBy> backups[] = {{"the program's backup", BackupBy::kProgram},
                                                      {"a plain copy of the closed file", BackupBy::kPlainCopy}};
  for (const char* changed : {"name", "phone"}) {
    g_changed = changed;
    for (const auto& [backup_name, by] : backups) {
      for (const Kill& kill : kills) {
        SCOPED_TRACE(std::string(backup_name) + ", " + changed + " changed, killed " + kill.name);
        testing::TempDir temp;
        const fs::path folder = temp.path() / "app.ulvara.institute";
        ASSERT_NO_FATAL_FAILURE(restore_backup_beside_a_later_log(folder, temp.path() / "backup.sqlite", by, kill.session));
        const std::string log = file_bytes(folder / "institute.sqlite-wal");

        auto state = setup_application(options_for(folder));
        ASSERT_TRUE(state.has_value()) << state.error();
        auto repository = lock_repository(**state);
        sqlite3* db = (*repository)->db();
        EXPECT_EQ(query_rows(db, "PRAGMA integrity_check").value_or(Rows{}), (Rows{Json{{"integrity_check", "ok"}}}));
        std::vector<std::string> values;
        for (const Json& row : query_rows(db, "SELECT name,phone FROM students ORDER BY id").value_or(Rows{})) {
          values.push_back(row[changed].get<std::string>());
        }
        // Ordered by id as text: s0, s1, s10, s100, ...
        std::vector<std::pair<std::string, std::string>> by_id;
        for (int i = 0; i < 200; ++i) by_id.emplace_back("s" + std::to_string(i), student_name(i, 'a'));
        std::sort(by_id.begin(), by_id.end());
        std::vector<std::string> expected;
        for (const auto& [id, name] : by_id) expected.push_back(name);
        EXPECT_EQ(values, expected) << "the database served is not the backup";
        const auto aside = set_aside_in(folder);
        EXPECT_EQ(aside.size(), 1u);
        if (aside.size() == 1) {
          EXPECT_TRUE(file_bytes(aside[0]) == log) << "the log set aside changed";
        }
      }
    }
  }
}

// ---- a program killed at exact moments of its log's life ----

// A layer under the program's connections that kills the process right after a chosen write to
// the log has reached the file (the kernel keeps it, as it keeps every write of a killed process):
// after a commit of a new log, or right after a log's header is written as the log starts (over).
struct KillPoint {
  int header;  // the log header written since arming, counted from 1
  int commit;  // the commit after that header, counted from 1; 0: right after the header
};

sqlite3_vfs* g_kill_below = nullptr;
sqlite3_vfs g_kill_layer{};
bool g_kill_armed = false;
KillPoint g_kill_point{};
int g_headers_seen = 0;

struct KillFile {
  sqlite3_file base;
  bool log;
  int commits;               // commits written to the log since its header
  bool commit_frame_header;  // the last write was the header of a frame that ends a commit
  sqlite3_file* below() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

KillFile* kill_file(sqlite3_file* file) { return reinterpret_cast<KillFile*>(file); }

int kill_write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  KillFile* f = kill_file(file);
  const int rc = f->below()->pMethods->xWrite(f->below(), data, amount, offset);
  if (!f->log || rc != SQLITE_OK) return rc;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (offset == 0 && amount == 32) {
    f->commits = 0;
    f->commit_frame_header = false;
    ++g_headers_seen;
    if (g_kill_armed && g_headers_seen == g_kill_point.header && g_kill_point.commit == 0) ::kill(::getpid(), SIGKILL);
    return rc;
  }
  if (amount == 24 && offset >= 32) {
    f->commit_frame_header = (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
    return rc;
  }
  if (f->commit_frame_header) {
    f->commit_frame_header = false;
    ++f->commits;
    if (g_kill_armed && g_headers_seen == g_kill_point.header && f->commits == g_kill_point.commit) {
      ::kill(::getpid(), SIGKILL);
    }
  }
  return rc;
}

int kill_close(sqlite3_file* file) {
  sqlite3_file* below = kill_file(file)->below();
  const int rc = below->pMethods != nullptr ? below->pMethods->xClose(below) : SQLITE_OK;
  file->pMethods = nullptr;
  return rc;
}

// Every other method is the layer below's, called with its own part of the file.
template <auto Slot>
struct KillPassThrough;
template <typename Result, typename... Args, Result (*sqlite3_io_methods::*Slot)(sqlite3_file*, Args...)>
struct KillPassThrough<Slot> {
  static Result call(sqlite3_file* file, Args... args) {
    sqlite3_file* below = kill_file(file)->below();
    return (below->pMethods->*Slot)(below, args...);
  }
};

const sqlite3_io_methods* kill_methods_over(const sqlite3_io_methods* below) {
  static std::vector<std::unique_ptr<sqlite3_io_methods>> tables;
  for (const auto& table : tables) {
    if (table->iVersion == below->iVersion) return table.get();
  }
  auto table = std::make_unique<sqlite3_io_methods>(sqlite3_io_methods{
      .iVersion = below->iVersion,
      .xClose = kill_close,
      .xRead = KillPassThrough<&sqlite3_io_methods::xRead>::call,
      .xWrite = kill_write,
      .xTruncate = KillPassThrough<&sqlite3_io_methods::xTruncate>::call,
      .xSync = KillPassThrough<&sqlite3_io_methods::xSync>::call,
      .xFileSize = KillPassThrough<&sqlite3_io_methods::xFileSize>::call,
      .xLock = KillPassThrough<&sqlite3_io_methods::xLock>::call,
      .xUnlock = KillPassThrough<&sqlite3_io_methods::xUnlock>::call,
      .xCheckReservedLock = KillPassThrough<&sqlite3_io_methods::xCheckReservedLock>::call,
      .xFileControl = KillPassThrough<&sqlite3_io_methods::xFileControl>::call,
      .xSectorSize = KillPassThrough<&sqlite3_io_methods::xSectorSize>::call,
      .xDeviceCharacteristics = KillPassThrough<&sqlite3_io_methods::xDeviceCharacteristics>::call,
      .xShmMap = below->iVersion >= 2 ? KillPassThrough<&sqlite3_io_methods::xShmMap>::call : nullptr,
      .xShmLock = below->iVersion >= 2 ? KillPassThrough<&sqlite3_io_methods::xShmLock>::call : nullptr,
      .xShmBarrier = below->iVersion >= 2 ? KillPassThrough<&sqlite3_io_methods::xShmBarrier>::call : nullptr,
      .xShmUnmap = below->iVersion >= 2 ? KillPassThrough<&sqlite3_io_methods::xShmUnmap>::call : nullptr,
      .xFetch = below->iVersion >= 3 ? KillPassThrough<&sqlite3_io_methods::xFetch>::call : nullptr,
      .xUnfetch = below->iVersion >= 3 ? KillPassThrough<&sqlite3_io_methods::xUnfetch>::call : nullptr,
  });
  tables.push_back(std::move(table));
  return tables.back().get();
}

int kill_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  KillFile* f = kill_file(file);
  f->base.pMethods = nullptr;
  f->log = (flags & SQLITE_OPEN_WAL) != 0;
  f->commits = 0;
  f->commit_frame_header = false;
  const int rc = g_kill_below->xOpen(g_kill_below, name, f->below(), flags, out_flags);
  if (f->below()->pMethods != nullptr) f->base.pMethods = kill_methods_over(f->below()->pMethods);
  return rc;
}

// In the child: every connection opened from here on goes through the killing layer.
void install_kill_layer() {
  g_kill_below = sqlite3_vfs_find(nullptr);
  g_kill_layer = *g_kill_below;
  g_kill_layer.pNext = nullptr;
  g_kill_layer.zName = "test-kill";
  g_kill_layer.szOsFile = static_cast<int>(sizeof(KillFile)) + g_kill_below->szOsFile;
  g_kill_layer.xOpen = kill_open;
  sqlite3_vfs_register(&g_kill_layer, 1);
}

// Where the killed session notes each change of a phone once its answer came back:
// "<student> <version>".
int g_progress = -1;

void rename_noting(sqlite3* db, int from, int count, char version) {
  for (int i = from; i < from + count; ++i) {
    ASSERT_TRUE(execute(db, "UPDATE students SET phone=? WHERE id=?", {student_name(i, version), "s" + std::to_string(i)}));
    const std::string line = std::to_string(i) + " " + version + "\n";
    ASSERT_EQ(::write(g_progress, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
}

// Another process on the same file, as a user's own database tool or a backup script: the killed
// session asks over a pipe and the test process, which has no connection of its own open, copies
// the whole log into the file while the session waits, idle.
int g_ask_checkpoint = -1;
int g_checkpoint_done = -1;

// `how`: 'p' copies the log into the file and leaves it (PASSIVE), 't' empties it too (TRUNCATE).
void another_process_copies_the_log(char how = 'p') {
  char done = 0;
  ASSERT_EQ(::write(g_ask_checkpoint, &how, 1), 1);
  ASSERT_EQ(::read(g_checkpoint_done, &done, 1), 1);
  ASSERT_EQ(done, 'y') << "the other process could not copy the whole log";
}

// Answers each ask of the session in `folder` until it ends.
void serve_checkpoints(const fs::path& folder, int asks, int answers) {
  char ask = 0;
  while (::read(asks, &ask, 1) == 1) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2((folder / "institute.sqlite").c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    SqliteHandle other(raw);
    sqlite3_stmt* statement = nullptr;
    bool whole = false;
    const char* sql = ask == 't' ? "PRAGMA wal_checkpoint(TRUNCATE)" : "PRAGMA wal_checkpoint(PASSIVE)";
    if (sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      // A truncated log counts no frames any more.
      whole = sqlite3_column_int(statement, 0) == 0 && (ask == 't' || (sqlite3_column_int(statement, 1) > 0 &&
                                                                      sqlite3_column_int(statement, 1) ==
                                                                          sqlite3_column_int(statement, 2)));
    }
    sqlite3_finalize(statement);
    other.reset();
    if (::write(answers, whole ? "y" : "n", 1) != 1) return;
  }
}

// Starts the program in a child process with the killing layer under it, armed once the start is
// done, and runs `session`, which the kill must end.
void killed_at(const fs::path& folder, KillPoint point, void (*session)(Repository&), const fs::path& progress) {
  int asks[2];
  int answers[2];
  ASSERT_EQ(::pipe2(asks, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(answers, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(asks[0]);
    ::close(answers[1]);
    g_ask_checkpoint = asks[1];
    g_checkpoint_done = answers[0];
    install_kill_layer();
    g_progress = ::open(progress.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    auto state = setup_application(options_for(folder));
    if (!state || g_progress < 0) ::_exit(2);
    auto repository = lock_repository(**state);
    if (!repository) ::_exit(3);
    g_kill_point = point;
    g_headers_seen = 0;
    g_kill_armed = true;
    session(**repository);
    ::_exit(5);  // the session ended without reaching the kill
  }
  ::close(asks[1]);
  ::close(answers[0]);
  serve_checkpoints(folder, asks[0], answers[1]);
  ::close(asks[0]);
  ::close(answers[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the killed program's status " << status;
  ASSERT_TRUE(fs::exists(folder / "institute.sqlite-wal"));
}

// The version of each student's name (by number) whose rename was answered before the kill.
std::map<int, char> answered_renames(const fs::path& progress) {
  std::map<int, char> answered;
  std::ifstream in(progress);
  int student = 0;
  char version = 0;
  while (in >> student >> version) answered[student] = version;
  return answered;
}

// Every moment of a log's life at which a program may be killed leaves a log tied to the file it
// was written for: started again beside that file, every answered change is there; with a backup
// of the same size put in the file's place, the backup is served alone and whole and the log is
// kept aside untouched.
TEST(LogBeside, ALogLeftByAKillAtAnyMomentIsTiedToItsFile) {
  // Phones carry no index, so a page of the later session's read into the backup still passes the
  // engine's full check: nothing but the mark can tell the mix.
  g_changed = "phone";
  struct Session {
    const char* name;
    void (*run)(Repository&);
    std::vector<KillPoint> kills;
  };
  const Session sessions[] = {
      {"a session's first log",
       [](Repository& r) { rename_noting(r.db(), 100, 100, 'c'); },
       {{1, 1}, {1, 2}, {1, 3}}},
      {"a log emptied by a checkpoint and started over",
       [](Repository& r) {
         rename_noting(r.db(), 100, 50, 'c');
         ASSERT_TRUE(execute_script(r.db(), "PRAGMA wal_checkpoint(TRUNCATE)"));
         rename_noting(r.db(), 150, 50, 'c');
       },
       {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
      {"a log started over after the program's own checkpoint",
       [](Repository& r) {
         for (char version = 'c'; version <= 'n'; ++version) rename_noting(r.db(), 100, 100, version);
       },
       {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
      {"a log started over by the program's write after another process copied it into the file",
       [](Repository& r) {
         rename_noting(r.db(), 100, 50, 'c');
         another_process_copies_the_log();
         rename_noting(r.db(), 150, 50, 'c');
       },
       {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
      {"a log emptied by another process's checkpoint and started over by the program",
       [](Repository& r) {
         rename_noting(r.db(), 100, 50, 'c');
         another_process_copies_the_log('t');
         rename_noting(r.db(), 150, 50, 'c');
       },
       {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
  };
  for (const Session& session : sessions) {
    for (const KillPoint& kill : session.kills) {
      SCOPED_TRACE(std::string(session.name) + ", killed after header " + std::to_string(kill.header) + " commit " +
                   std::to_string(kill.commit));
      testing::TempDir temp;
      const fs::path folder = temp.path() / "app.ulvara.institute";
      const fs::path backup = temp.path() / "backup.sqlite";
      const fs::path progress = temp.path() / "progress";
      ASSERT_NO_FATAL_FAILURE(backup_then_a_closed_session(folder, backup, BackupBy::kPlainCopy));
      ASSERT_NO_FATAL_FAILURE(killed_at(folder, kill, session.run, progress));
      const std::string log = file_bytes(folder / "institute.sqlite-wal");

      // The folder as the kill left it, started again.
      const fs::path same = temp.path() / "same";
      fs::create_directories(same);
      for (const char* name : {"institute.sqlite", "institute.sqlite-wal", "institute.sqlite-shm"}) {
        if (fs::exists(folder / name)) fs::copy_file(folder / name, same / name);
      }
      {
        auto state = setup_application(options_for(same));
        ASSERT_TRUE(state.has_value()) << state.error();
        auto repository = lock_repository(**state);
        sqlite3* db = (*repository)->db();
        EXPECT_EQ(query_rows(db, "PRAGMA integrity_check").value_or(Rows{}), (Rows{Json{{"integrity_check", "ok"}}}));
        std::map<int, char> found;
        for (const Json& row : query_rows(db, "SELECT id,phone FROM students").value_or(Rows{})) {
          const std::string name = row["phone"].get<std::string>();
          found[std::stoi(row["id"].get<std::string>().substr(1))] = name.back();
        }
        ASSERT_EQ(found.size(), 200u);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(found[i], 'b') << "student " << i;
        // A rename under way at the kill may be there or not; every answered one is.
        for (const auto& [student, version] : answered_renames(progress)) {
          EXPECT_GE(found[student], version) << "an answered rename of student " << student << " was lost";
        }
        EXPECT_TRUE(set_aside_in(same).empty());
      }

      // The backup put in the file's place beside the log.
      fs::copy_file(backup, folder / "institute.sqlite", fs::copy_options::overwrite_existing);
      auto state = setup_application(options_for(folder));
      ASSERT_TRUE(state.has_value()) << state.error();
      auto repository = lock_repository(**state);
      sqlite3* db = (*repository)->db();
      EXPECT_EQ(query_rows(db, "PRAGMA integrity_check").value_or(Rows{}), (Rows{Json{{"integrity_check", "ok"}}}));
      const Rows changed = query_rows(db, "SELECT id FROM students WHERE substr(phone,-1)<>'a'").value_or(Rows{});
      EXPECT_TRUE(changed.empty()) << changed.size() << " students were served from the log, not the backup";
      // A log whose commits could be replayed is kept aside whole; one with none is no one's data.
      const auto aside = set_aside_in(folder);
      EXPECT_LE(aside.size(), 1u);
      if (aside.size() == 1) {
        EXPECT_TRUE(file_bytes(aside[0]) == log) << "the log set aside changed";
      }
    }
  }
}

// A mark the disk refused (its sync failed) is written again with the next commit of that log,
// so the log is marked all the same.
std::atomic<bool> g_fail_next_sync{false};

TEST(LogBeside, AMarkTheDiskRefusedIsWrittenWithTheNextCommit) {
  testing::TempDir temp;
  const fs::path folder = temp.path() / "app.ulvara.institute";
  testing::InterposedFileLayer layer([](testing::FileChange change) {
    return change == testing::FileChange::Sync && g_fail_next_sync.exchange(false) ? SQLITE_IOERR_FSYNC : SQLITE_OK;
  });
  {
    auto state = setup_application(options_for(folder));
    ASSERT_TRUE(state.has_value()) << state.error();
    sqlite3* db = (*lock_repository(**state))->db();
    add_students(db, 0, 5);
    ASSERT_TRUE(execute_script(db, "PRAGMA wal_checkpoint(TRUNCATE)"));
    const auto mark = [db] { return query_rows(db, "PRAGMA user_version").value_or(Rows{Json::object()})[0]; };
    const Json before = mark();
    g_fail_next_sync = true;
    add_students(db, 5, 1);  // the log's mark comes first and its sync fails; the student is saved
    EXPECT_FALSE(g_fail_next_sync) << "no sync was refused";
    EXPECT_NE(mark(), before) << "the log that the refused mark was for was never marked";
    EXPECT_EQ(query_rows(db, "SELECT count(*) AS n FROM students").value_or(Rows{Json::object()})[0]["n"], 6);
  }
}

// With its log set aside the file is served alone only when it is sound: a damaged one stops the
// start with words that name it and the way back, and the log stays aside, whole.
TEST(LogBeside, AFileDamagedOnItsOwnStopsTheStartOnceItsLogIsSetAside) {
  testing::TempDir temp;
  const fs::path folder = temp.path() / "app.ulvara.institute";
  const fs::path backup = temp.path() / "backup.sqlite";
  ASSERT_NO_FATAL_FAILURE(restore_backup_beside_a_later_log(
      folder, backup, BackupBy::kPlainCopy, [](Repository& r) { rename_students(r.db(), 100, 100, 'c'); }));
  std::int64_t root = 0;
  {
    auto db = open_connection(backup);
    ASSERT_TRUE(db.has_value());
    auto rows = query_rows(db->get(), "SELECT rootpage FROM sqlite_master WHERE name='students_by_name'");
    ASSERT_TRUE(rows && rows->size() == 1);
    root = (*rows)[0]["rootpage"].get<std::int64_t>();
  }
  // The index's root page gets a page type the engine does not know.
  {
    std::fstream file(backup, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((root - 1) * 4096);
    file.put('\x7f');
  }
  fs::copy_file(backup, folder / "institute.sqlite", fs::copy_options::overwrite_existing);
  const std::string log = file_bytes(folder / "institute.sqlite-wal");

  auto state = setup_application(options_for(folder));
  ASSERT_FALSE(state.has_value()) << "a damaged file was served";
  const fs::path file = folder / "institute.sqlite";
  EXPECT_EQ(state.error(), "The database file is damaged: " + file.string() +
                               ". Close the program and put a backup in its place: a backup file you saved, or the "
                               "newest copy in the update-backups folder beside it. Remove institute.sqlite-wal and "
                               "institute.sqlite-shm from the folder too, so nothing of the damaged file is read back.");
  const auto aside = set_aside_in(folder);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(file_bytes(aside[0]) == log) << "the log set aside changed";
}

}  // namespace
}  // namespace quill
