// Backup to a chosen file (never the live file itself) and the full reset.
#include "db/backup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bridge/database_backup.h"
#include "db/sql.h"
#include "setup.h"
#include "support/file_layer.h"
#include "support/router_fixture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// Opens a backup file on its own and answers its integrity check and one count.
struct Opened {
  std::string integrity;
  long long users = -1;
  long long students = -1;
};

Opened open_backup(const fs::path& path) {
  sqlite3* raw = nullptr;
  Opened opened;
  if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(raw);
    return opened;
  }
  if (auto rows = query_rows(raw, "PRAGMA quick_check")) opened.integrity = (*rows)[0].begin()->get<std::string>();
  if (auto rows = query_rows(raw, "SELECT count(*) AS n FROM users")) opened.users = (*rows)[0]["n"];
  if (auto rows = query_rows(raw, "SELECT count(*) AS n FROM students")) opened.students = (*rows)[0]["n"];
  sqlite3_close(raw);
  return opened;
}

class BackupTest : public testing::RouterFixture {
 protected:
  fs::path live() { return dir_.path() / "data" / "institute.sqlite"; }
  OpResult backup(const fs::path& target) { return run_backup_task(state_->repository, target); }
  void add_students(int how_many, int from = 0) {
    ASSERT_TRUE(execute_script(db(), "BEGIN").has_value());
    for (int i = from; i < from + how_many; ++i) {
      ASSERT_TRUE(
          execute(db(), "INSERT INTO students(id,name,card_code,created_at) VALUES(?,?,?,'2026-01-01T00:00:00+00:00')",
                  {"s" + std::to_string(i), "Student " + std::to_string(i) + std::string(200, 'x'),
                   "C" + std::to_string(i)})
              .has_value());
    }
    ASSERT_TRUE(execute_script(db(), "COMMIT").has_value());
  }
};

TEST_F(BackupTest, CopiesTheLiveDatabaseIntoTheChosenFile) {
  sign_up_owner();
  add_students(3);
  const fs::path target = dir_.path() / "institute-backup.sqlite";
  EXPECT_EQ(backup(target), Json(target.string()));
  const Opened copy = open_backup(target);
  EXPECT_EQ(copy.integrity, "ok");
  EXPECT_EQ(copy.users, 1);
  EXPECT_EQ(copy.students, 3);

  // An older backup is overwritten with the current content.
  add_students(2, 3);
  EXPECT_TRUE(backup(target).has_value());
  EXPECT_EQ(open_backup(target).students, 5);
}

TEST_F(BackupTest, TheLiveFileIsRefusedUnderAnySpelling) {
  sign_up_owner();
  const auto size_before = fs::file_size(live());
  fs::create_symlink(live(), dir_.path() / "link.sqlite");
  fs::create_hard_link(live(), dir_.path() / "hard.sqlite");
  const fs::path spellings[] = {
      live(),
      fs::path(live().string() + "/"),
      fs::path(dir_.path().string() + "//data/./institute.sqlite"),
      fs::path(dir_.path().string() + "/data/../data/institute.sqlite"),
      dir_.path() / "link.sqlite",
      dir_.path() / "hard.sqlite",
  };
  for (const fs::path& target : spellings) {
    SCOPED_TRACE(target.string());
    auto answer = backup(target);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Choose a separate backup file.");
  }
  EXPECT_EQ(fs::file_size(live()), size_before);
  // A file beside it with a name differing only in letter case is a different file.
  EXPECT_TRUE(backup(dir_.path() / "data" / "Institute.sqlite").has_value());
}

TEST_F(BackupTest, NeedsASignedInUserWithAnUnlockedWorkspace) {
  const fs::path target = dir_.path() / "copy.sqlite";
  EXPECT_EQ(backup(target).error(), "Sign in to continue.");
  sign_up_owner();
  configure_pin();
  ok("lockWorkspace");
  EXPECT_EQ(backup(target).error(), "WORKSPACE_LOCKED: Unlock the workspace to continue.");
  EXPECT_FALSE(fs::exists(target));
  // From the pre-update copy, which calls the copy directly, too.
  auto repository = lock_repository(*state_);
  EXPECT_EQ(backup_to_file(**repository, target).error(), "WORKSPACE_LOCKED: Unlock the workspace to continue.");
}

TEST_F(BackupTest, AnUnwritableTargetAnswersTheDatabaseText) {
  sign_up_owner();
  auto answer = backup(dir_.path() / "no-such-folder" / "copy.sqlite");
  ASSERT_FALSE(answer.has_value());
  EXPECT_TRUE(answer.error().starts_with("Database operation failed: ")) << answer.error();
}

// A copy that fails partway (here: the disk fills) leaves the earlier backup in the chosen file
// as it was, and nothing else beside it.
TEST_F(BackupTest, ACopyThatFailsPartwayKeepsTheEarlierBackupWhole) {
  const fs::path disk = dir_.path() / "disk";
  fs::create_directories(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  sign_up_owner();
  add_students(3);
  const fs::path target = disk / "institute-backup.sqlite";
  ASSERT_EQ(backup(target), Json(target.string()));
  const std::string before = [&] {
    std::ifstream in(target, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();

  add_students(3000, 3);  // more than the disk can take
  auto answer = backup(target);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(),
            "The disk holding " + disk.string() + " is full, so nothing could be saved. Free some space on it and try again.");
  std::ifstream in(target, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == before) << "the earlier backup changed";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(disk)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"institute-backup.sqlite"});
  const Opened copy = open_backup(target);
  EXPECT_EQ(copy.integrity, "ok");
  EXPECT_EQ(copy.students, 3);
}

TEST_F(BackupTest, AWriteInFlightElsewhereStillGivesAConsistentCopy) {
  sign_up_owner();
  add_students(2000);  // several hundred pages, so the copy takes many steps

  // Another connection holds an uncommitted write for the whole copy...
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(live().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(other, 5000);
  ASSERT_TRUE(execute_script(other, "BEGIN IMMEDIATE; DELETE FROM students WHERE id LIKE 's1%';").has_value());
  const fs::path during = dir_.path() / "during-write.sqlite";
  ASSERT_TRUE(backup(during).has_value());
  ASSERT_TRUE(execute_script(other, "ROLLBACK;").has_value());
  Opened copy = open_backup(during);
  EXPECT_EQ(copy.integrity, "ok");
  EXPECT_EQ(copy.students, 2000);

  // ...and then commits writes while copies run.
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    for (int i = 0; i < 200 && !stop; ++i) {
      EXPECT_TRUE(execute(other, "INSERT INTO students(id,name,card_code,created_at) VALUES(?,?,?,'x')",
                          {"w" + std::to_string(i), std::string("Writer"), "W" + std::to_string(i)})
                      .has_value());
    }
  });
  for (int round = 0; round < 5; ++round) {
    const fs::path target = dir_.path() / ("concurrent-" + std::to_string(round) + ".sqlite");
    auto answer = backup(target);
    if (!answer) {
      // A step that finds the database busy ends the copy at once; it never yields a broken file.
      EXPECT_TRUE(answer.error().starts_with("Database operation failed: ")) << answer.error();
      continue;
    }
    copy = open_backup(target);
    EXPECT_EQ(copy.integrity, "ok");
    EXPECT_GE(copy.students, 2000);
  }
  stop = true;
  writer.join();
  sqlite3_close(other);
}

// A program killed while it copies leaves its hidden part-copy (and the copy's journal) in the
// chosen folder. The next backup to that folder removes what such copies left, whatever name
// they were meant for, and nothing else: files of other programs that look alike are kept.
TEST_F(BackupTest, WhatKilledBackupsLeftIsRemovedByTheNextBackupToThatFolder) {
  sign_up_owner();
  add_students(2000);  // several hundred pages, so the copy writes many times
  const fs::path folder = dir_.path() / "backups";
  fs::create_directories(folder);
  const auto write_file = [](const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  // Not ours: other names, another program's part-file, a part-file that holds no database.
  const std::vector<std::string> others = {"notes.txt",
                                           "institute-backup.sqlite",
                                           ".download.part",
                                           ".institute-backup.sqlite.part",
                                           ".institute-backup.sqlite.XYZ12345.part",
                                           ".institute-backup.sqlite.0a1b2c3d.part.old",
                                           "institute-backup.sqlite.0a1b2c3d.part",
                                           ".movie.mkv.0a1b2c3d.part",
                                           ".movie.mkv.0a1b2c3d.part-journal"};
  for (const std::string& name : others) write_file(folder / name, "another program's " + name);

  const auto ours_left = [&] {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename();
      if (std::find(others.begin(), others.end(), name) == others.end()) left.push_back(name);
    }
    return left;
  };

  // Backups killed at several moments of their copy, each from a program started on the same
  // folder; each later backup begins by clearing what the one before it left.
  state_.reset();
  bool journal_left = false;
  for (const int kill_at_write : {1, 5, 60}) {
    SCOPED_TRACE(kill_at_write);
    const pid_t child = ::fork();
    if (child == 0) {
      int writes = 0;
      bool armed = false;
      testing::InterposedFileLayer layer([&](testing::FileChange change) {
        if (armed && change == testing::FileChange::Write && ++writes == kill_at_write) ::kill(::getpid(), SIGKILL);
        return SQLITE_OK;
      });
      SetupOptions options;
      options.data_folder = dir_.path() / "data";
      auto state = setup_application(options);
      if (!state) ::_exit(2);
      auto repository = lock_repository(**state);
      if (!repository) ::_exit(3);
      armed = true;
      static_cast<void>(copy_database_to(**repository, folder / ("copy-" + std::to_string(kill_at_write) + ".sqlite")));
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    const auto left = ours_left();
    ASSERT_FALSE(left.empty()) << "the killed backup left nothing to clear";
    EXPECT_LE(left.size(), 2u) << "an earlier killed backup's files are still there";
    journal_left |= std::any_of(left.begin(), left.end(), [](const std::string& name) { return name.ends_with(".part-journal"); });
  }
  EXPECT_TRUE(journal_left);
  restart();

  const fs::path target = folder / "institute-backup-2.sqlite";
  ASSERT_EQ(backup(target), Json(target.string()));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = others;
  expected.push_back("institute-backup-2.sqlite");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  for (const std::string& name : others) {
    std::ifstream in(folder / name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "another program's " + name) << name;
  }
  EXPECT_EQ(open_backup(target).students, 2000);
}

TEST_F(BackupTest, APoisonedRepositoryAnswersTheUnavailableText) {
  sign_up_owner();
  lock_repository(*state_)->poison();
  EXPECT_EQ(backup(dir_.path() / "x.sqlite").error(), "Application state is unavailable. Restart the app.");
}

class ResetTest : public testing::RouterFixture {
 protected:
  // One row in every table, with the references between them.
  void fill_every_table(const std::string& user) {
    ASSERT_TRUE(execute_script(db(), R"sql(
      INSERT INTO attachments VALUES('a1','proof.pdf','application/pdf',x'25504446',NULL,'t');
      INSERT INTO students(id,name,card_code,created_at,photo_id) VALUES('s1','Ann','C1','t','a1');
      INSERT INTO subjects VALUES('sub1','Maths','','t','t');
      INSERT INTO teachers(id,name,email,phone,created_at,updated_at,photo_id) VALUES('t1','Tom','','','t','t','a1');
      INSERT INTO teacher_subjects VALUES('t1','sub1');
      INSERT INTO teacher_qualifications VALUES('q1','t1','BSc','Uni',2020,'','a1');
      INSERT INTO halls(id,name,time_zone) VALUES('h1','Main','UTC');
      INSERT INTO classes(id,name,created_at,subject_id,instructor_id) VALUES('c1','Grade 6','t','sub1','t1');
      INSERT INTO class_schedules VALUES('c1',1,'08:00','09:00','h1');
      INSERT INTO enrollments(student_id,class_id) VALUES('s1','c1');
      INSERT INTO attendance VALUES('at1','s1','c1','2026-01-01','t');
      INSERT INTO billing_periods VALUES('bp1','s1','c1','2026-01',NULL);
      INSERT INTO receipt_templates VALUES(1,'{}','a1');
    )sql").has_value());
    ASSERT_TRUE(execute_script(db(), "INSERT INTO fee_rates VALUES('r1','c1',NULL,'2026-01',1000,'LKR');"
                                     "INSERT INTO google_identities VALUES('g-sub','" + user + "');"
                                     "INSERT INTO fee_rate_audit VALUES('ra1','c1',NULL,'2026-01','','{}','{}','t','" + user + "');"
                                     "INSERT INTO fee_charges(id,student_id,class_id,month,amount_minor,currency,created_at,created_by) VALUES('ch1','s1','c1','2026-01',1000,'LKR','t','" + user + "');"
                                     "INSERT INTO fee_payments(id,charge_id,request_id,request_payload,amount_minor,method,reference,received_on,created_at,created_by,receipt_number,receipt_json) VALUES('p1','ch1','rq1','{}',1000,'cash','','2026-01-02','t','" + user + "','R-P1','{}');"
                                     "INSERT INTO fee_audit VALUES('fa1','ch1','p1','pay','','{}','{}','t','" + user + "');"
                                     "INSERT INTO exams VALUES('e1','Term','c1','sub1','Maths','t1','Tom','2026-01-05','2026',100,'','draft',0,1,0);"
                                     "INSERT INTO exam_results VALUES('e1','s1','scored',50);"
                                     "INSERT INTO exam_audit VALUES('ea1','e1','" + user + "','t','','{}','{}');")
                    .has_value());
  }
};

TEST_F(ResetTest, DeletesEveryRecordButTheInstallationAndBillingSettingsAndSignsOut) {
  const Json owner = sign_up_owner();
  configure_pin();
  ok("completeInitialSetup", {{"phone", "+94771234567"}, {"phoneCountry", "LK"}, {"country", "LK"},
                               {"businessType", "Tuition"}, {"address", ""}});
  fill_every_table(owner["id"]);
  const std::string installation = setting("installation_id");
  ASSERT_EQ(count("billing_settings"), 1);

  EXPECT_EQ(ok("resetDatabase", {{"ignored", true}}), true);

  auto settings = query_rows(db(), "SELECT key,value FROM settings");
  ASSERT_EQ(settings->size(), 1u);
  EXPECT_EQ((*settings)[0]["key"], "installation_id");
  EXPECT_EQ((*settings)[0]["value"], installation);
  EXPECT_EQ(count("billing_settings"), 1);
  EXPECT_EQ(count("academic_migrations"), 11);
  for (const char* table :
       {"users", "students", "teachers", "subjects", "classes", "halls", "enrollments", "attendance", "class_schedules",
        "teacher_subjects", "teacher_qualifications", "attachments", "receipt_templates", "security_audit", "exams",
        "exam_results", "exam_audit", "fee_charges", "fee_payments", "fee_audit", "fee_rates", "fee_rate_audit",
        "billing_periods", "google_identities"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
  EXPECT_EQ(ok("authStatus").dump(), R"({"setupRequired":true,"user":null})");
  restart();
  EXPECT_EQ(ok("authStatus")["user"], nullptr);
}

TEST_F(ResetTest, ClearsTheSignInLockOut) {
  sign_up_owner();
  for (int i = 0; i < 4; ++i) refused("signIn", {{"email", "owner@example.com"}, {"password", "wrong"}});
  ok("resetDatabase");
  sign_up_owner();
  ok("signOut");
  // The count restarted: this fifth failure overall is only the first after the reset.
  EXPECT_EQ(refused("signIn", {{"email", "owner@example.com"}, {"password", "wrong"}}), "Incorrect email or password.");
  ok("signIn", {{"email", "owner@example.com"}, {"password", kPassword}});
}

TEST_F(ResetTest, AFailedCommitChangesNothing) {
  const Json owner = sign_up_owner();
  fill_every_table(owner["id"]);
  ASSERT_TRUE(
      execute_script(db(),
                     "CREATE TABLE dangling(user_id TEXT REFERENCES users(id) DEFERRABLE INITIALLY DEFERRED);"
                     "CREATE TRIGGER dangle AFTER DELETE ON students BEGIN INSERT INTO dangling VALUES('nobody'); END;")
          .has_value());
  EXPECT_EQ(refused("resetDatabase"), "A matching record already exists or a related record is missing.");
  EXPECT_EQ(sqlite3_get_autocommit(db()), 1);
  EXPECT_EQ(count("students"), 1);
  EXPECT_EQ(count("attachments"), 1);
  EXPECT_EQ(count("users"), 1);
  EXPECT_EQ(ok("authStatus")["user"], owner);
}

TEST_F(ResetTest, AFailureInTheFirstBatchAnswersTheEngineText) {
  sign_up_owner();
  ASSERT_TRUE(execute_script(db(), "DROP TABLE receipt_templates;").has_value());
  EXPECT_EQ(refused("resetDatabase"), "no such table: receipt_templates");
  EXPECT_EQ(count("users"), 1);
}

}  // namespace
}  // namespace quill
