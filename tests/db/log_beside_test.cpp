// The log a stopped program leaves beside the database: replayed at the next start when it
// belongs to the file there, set aside (every byte kept) when the file is another state than the
// one the log was written for, such as a backup put in its place.
#include "db/log_beside.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "db/backup.h"
#include "db/database_file.h"
#include "db/sql.h"
#include "setup.h"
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

// A backup taken after the first session, half the students renamed in a second session that
// closed, the other half in a third that was killed at `kill`; then the backup is put back over
// the file and the third session's log is left beside it.
void restore_backup_beside_a_later_log(const fs::path& folder, const fs::path& backup, BackupBy by,
                                       void (*killed_session)(Repository&)) {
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
