// The setup step against real files in a temp folder: a first start, later starts and the
// one-time import of an older installation's database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "db/database_file.h"
#include "db/schema.h"
#include "db/sql.h"
#include "platform/time_zone.h"
#include "setup.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<const Clock> fixed_clock() {
  // 2025-03-31 20:00 UTC: already April in Asia/Colombo.
  return std::make_shared<FixedClock>(std::chrono::sys_days{std::chrono::year{2025} / 3 / 31} + 20h);
}

SetupOptions options_for(const std::filesystem::path& data_folder,
                         std::optional<std::filesystem::path> roaming = std::nullopt) {
  SetupOptions options;
  options.data_folder = data_folder;
  options.roaming_folder = std::move(roaming);
  options.clock = fixed_clock();
  return options;
}

Rows rows_of(sqlite3* db, std::string_view sql) {
  auto rows = query_rows(db, sql);
  EXPECT_TRUE(rows.has_value()) << rows.error();
  return rows.value_or(Rows{});
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Setup, FirstStartCreatesThePrivateFolderAndTheCompleteDatabase) {
  testing::TempDir temp;
  const auto folder = temp.path() / "roaming" / "app.ulvara.institute";
  auto state = setup_application(options_for(folder));
  ASSERT_TRUE(state.has_value()) << state.error();

  struct stat info{};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder / "institute.sqlite").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto repository = lock_repository(**state);
  ASSERT_TRUE(repository.has_value());
  sqlite3* db = (*repository)->db();
  EXPECT_EQ((*repository)->database_path, folder / "institute.sqlite");
  EXPECT_FALSE((*repository)->session.has_value());
  EXPECT_EQ((*repository)->failed_sign_ins, 0);
  EXPECT_FALSE((*repository)->sign_in_locked_until.has_value());
  EXPECT_FALSE((*state)->migrated);

  Rows versions = rows_of(db, "SELECT version FROM academic_migrations ORDER BY version");
  ASSERT_EQ(versions.size(), 11u);
  EXPECT_EQ(versions.front()["version"], 1);
  EXPECT_EQ(versions.back()["version"], 11);

  Rows billing = rows_of(db, "SELECT * FROM billing_settings");
  ASSERT_EQ(billing.size(), 1u);
  EXPECT_EQ(billing[0]["id"], 1);
  EXPECT_EQ(billing[0]["start_month"], "2025-03");
  EXPECT_EQ(billing[0]["time_zone"], system_time_zone_name().value_or("UTC"));
  EXPECT_TRUE(rows_of(db, "SELECT * FROM billing_periods").empty());
  EXPECT_TRUE(rows_of(db, "SELECT * FROM fee_rates").empty());

  Rows user_columns = rows_of(db, "SELECT name FROM pragma_table_info('users') ORDER BY cid");
  std::vector<std::string> names;
  for (const Json& row : user_columns) names.push_back(row["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"id", "name", "email", "password_salt", "password_hash", "role",
                                             "created_at", "phone_country", "phone", "picture", "language",
                                             "number_locale"}));

  Rows id = rows_of(db, "SELECT value FROM settings WHERE key='installation_id'");
  ASSERT_EQ(id.size(), 1u);
  EXPECT_EQ(id[0]["value"].get<std::string>().size(), 36u);
  EXPECT_EQ(rows_of(db, "PRAGMA journal_mode")[0]["journal_mode"], "wal");
  EXPECT_EQ(rows_of(db, "PRAGMA foreign_keys")[0]["foreign_keys"], 1);

  // One pre-migration copy, named for version 1 and as private as the database.
  int copies = 0;
  for (const auto& name : files_in(folder)) {
    const std::string text = name.string();
    if (text.starts_with("institute.before-academic-v")) {
      ++copies;
      EXPECT_TRUE(text.starts_with("institute.before-academic-v1-")) << text;
      EXPECT_TRUE(text.ends_with(".sqlite")) << text;
      EXPECT_EQ(text.size(), std::string("institute.before-academic-v1-.sqlite").size() + 36) << text;
      ASSERT_EQ(::stat((folder / name).c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
  }
  EXPECT_EQ(copies, 1);
  EXPECT_EQ((*state)->update_status,
            (Json{{"availableVersion", ""}, {"configured", false}, {"message", ""}, {"percent", 0}, {"phase", "idle"},
                  {"version", "1.0.0"}}));
}

}  // namespace
}  // namespace quill
