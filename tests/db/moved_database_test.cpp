// A database file deleted or moved while the program runs: writes would go to a file nobody will
// read again, so they are refused with a text that says what happened, and nothing is reported saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/database_file.h"
#include "db/sql.h"
#include "support/router_fixture.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

TEST(MovedDatabase, WritesAreRefusedOnceTheFileIsGoneWhileReadsStillAnswer) {
  struct Case {
    const char* label;
    void (*disturb)(const std::filesystem::path& file);
  };
  const Case cases[] = {
      {"deleted", [](const std::filesystem::path& file) { std::filesystem::remove(file); }},
      {"renamed", [](const std::filesystem::path& file) { std::filesystem::rename(file, file.string() + ".old"); }},
      {"replaced by another file",
       [](const std::filesystem::path& file) {
         std::filesystem::copy_file(file, file.string() + ".copy");
         std::filesystem::rename(file.string() + ".copy", file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TempDir temp;
    const auto file = temp.path() / "t.sqlite";
    auto opened = open_connection(file);
    ASSERT_TRUE(opened.has_value());
    sqlite3* db = opened->get();
    ASSERT_TRUE(execute_script(db, "PRAGMA journal_mode=WAL;CREATE TABLE t(v INTEGER);INSERT INTO t VALUES(1);"));
    EXPECT_FALSE(database_moved(db).has_value());

    c.disturb(file);
    ASSERT_TRUE(database_moved(db).has_value());
    auto inserted = execute(db, "INSERT INTO t VALUES(2)");
    ASSERT_FALSE(inserted.has_value());
    EXPECT_EQ(inserted.error().code, SQLITE_READONLY_DBMOVED);
    EXPECT_EQ(inserted.error().message, kDatabaseMoved);
    EXPECT_FALSE(Transaction::begin(db).has_value());
    EXPECT_EQ(academic_db_error(inserted.error()), "DATABASE: " + std::string(kDatabaseMoved));
    EXPECT_EQ(db_error_message(inserted.error()), "Database operation failed: " + std::string(kDatabaseMoved));

    auto rows = query_rows_raw(db, "SELECT count(*) AS n FROM t");
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ((*rows)[0]["n"], 1);
  }
}

class DeletedDataFolder : public testing::RouterFixture {};

TEST_F(DeletedDataFolder, NoWriteAnswersOkAndNothingIsLostSilently) {
  sign_up_owner();
  ok("addStudent", {{"name", "Saved Before"}});
  std::filesystem::remove_all(dir_.path() / "data");

  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(refused("addStudent", {{"name", "Written After"}}), "DATABASE: " + std::string(kDatabaseMoved));
  }
  // What was read before is still shown; nothing new pretends to be there.
  const Json students = ok("listStudents", Json::object());
  ASSERT_TRUE(students.is_array());
  ASSERT_EQ(students.size(), 1u);
  EXPECT_EQ(students[0]["name"], "Saved Before");
}

}  // namespace
}  // namespace quill
