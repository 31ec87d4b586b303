// The setup step against real files in a temp folder: a first start, later starts and the
// one-time import of an older installation's database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "db/database_file.h"
#include "db/schema.h"
#include "db/sql.h"
#include "platform/time_zone.h"
#include "setup.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

// The instant sits near a month's end so that UTC and a zone ahead of it disagree: Colombo is 5:30
// ahead, so 20:00 on 31 March is 01:30 on 1 April there.
// FirstStartCreatesThePrivateFolderAndTheCompleteDatabase expects "2025-03", so the first billing
// month has to follow the UTC date even on a machine set to such a zone.
std::shared_ptr<const Clock> fixed_clock() {
  // 2025-03-31 20:00 UTC: already April in Asia/Colombo.
  return std::make_shared<FixedClock>(std::chrono::sys_days{std::chrono::year{2025} / 3 / 31} + 20h);
}

// Leaving out the roaming folder means no older installation is looked for, so only tests that
// pass one exercise the import. The updater options keep their defaults, which the first-start
// test expects to count as not configured.
SetupOptions options_for(const std::filesystem::path& data_folder,
                         std::optional<std::filesystem::path> roaming = std::nullopt) {
  SetupOptions options;
  options.data_folder = data_folder;
  options.roaming_folder = std::move(roaming);
  options.clock = fixed_clock();
  return options;
}

// A failed query is recorded as a non-fatal failure and comes back as no rows, so a caller that
// expects an empty result still fails. The streamed error is evaluated only when the check fails,
// which keeps error() from being read on a success.
Rows rows_of(sqlite3* db, std::string_view sql) {
  auto rows = query_rows(db, sql);
  EXPECT_TRUE(rows.has_value()) << rows.error();
  return rows.value_or(Rows{});
}

// Returns bare names, not full paths. Directory iteration has no specified order, so the names are
// sorted to let two listings be compared with ==. A missing folder throws, which means a caller
// checking for an empty list also relies on the folder existing.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Setup, FirstStartCreatesThePrivateFolderAndTheCompleteDatabase) {
  testing::TempDir temp;
  // Neither "roaming" nor the folder below it exists yet, so setup has to create both levels.
  const auto folder = temp.path() / "roaming" / "app.ulvara.institute";
  auto state = setup_application(options_for(folder));
  ASSERT_TRUE(state.has_value()) << state.error();

  struct stat info{};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also carries, so a
  // folder with mode 040700 compares as 0700.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder / "institute.sqlite").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto repository = lock_repository(**state);
  ASSERT_TRUE(repository.has_value());
  // The checks below use setup's own connection, because some of what they read, such as
  // foreign_keys, belongs to a connection and not to the file.
  sqlite3* db = (*repository)->db();
  EXPECT_EQ((*repository)->database_path, folder / "institute.sqlite");
  EXPECT_FALSE((*repository)->session.has_value());
  EXPECT_EQ((*repository)->failed_sign_ins, 0);
  EXPECT_FALSE((*repository)->sign_in_locked_until.has_value());
  EXPECT_FALSE((*state)->migrated);

  Rows versions = rows_of(db, "SELECT version FROM academic_migrations ORDER BY version");
  // Eleven rows running from 1 to 11 leave no gap as long as the versions are distinct.
  ASSERT_EQ(versions.size(), 11u);
  EXPECT_EQ(versions.front()["version"], 1);
  EXPECT_EQ(versions.back()["version"], 11);

  Rows billing = rows_of(db, "SELECT * FROM billing_settings");
  ASSERT_EQ(billing.size(), 1u);
  EXPECT_EQ(billing[0]["id"], 1);
  EXPECT_EQ(billing[0]["start_month"], "2025-03");
  // The expected zone is asked of the machine running the test, with UTC standing in when no name
  // can be found, so the check holds on differently configured machines.
  EXPECT_EQ(billing[0]["time_zone"], system_time_zone_name().value_or("UTC"));
  EXPECT_TRUE(rows_of(db, "SELECT * FROM billing_periods").empty());
  EXPECT_TRUE(rows_of(db, "SELECT * FROM fee_rates").empty());

  // cid is the column's position, so the comparison fixes the order as well as the names. The
  // first seven are the columns an older installation's users table has in make_legacy; the other
  // five follow them.
  Rows user_columns = rows_of(db, "SELECT name FROM pragma_table_info('users') ORDER BY cid");
  std::vector<std::string> names;
  for (const Json& row : user_columns) names.push_back(row["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"id", "name", "email", "password_salt", "password_hash", "role",
                                             "created_at", "phone_country", "phone", "picture", "language",
                                             "number_locale"}));

  Rows id = rows_of(db, "SELECT value FROM settings WHERE key='installation_id'");
  ASSERT_EQ(id.size(), 1u);
  // A UUID in its hyphenated form has 32 hex digits and 4 hyphens, 36 characters in all.
  EXPECT_EQ(id[0]["value"].get<std::string>().size(), 36u);
  EXPECT_EQ(rows_of(db, "PRAGMA journal_mode")[0]["journal_mode"], "wal");
  // SQLite keeps this setting per connection, unlike the WAL mode above, which is stored in the
  // file. Reading it through a newly opened connection would say nothing about setup's.
  EXPECT_EQ(rows_of(db, "PRAGMA foreign_keys")[0]["foreign_keys"], 1);

  // One pre-migration copy, named for version 1 and as private as the database.
  int copies = 0;
  for (const auto& name : files_in(folder)) {
    const std::string text = name.string();
    // The prefix stops before the version number on purpose: a copy named for another version is
    // still counted and then fails the stricter check, where a narrower filter would pass over it.
    if (text.starts_with("institute.before-academic-v")) {
      ++copies;
      EXPECT_TRUE(text.starts_with("institute.before-academic-v1-")) << text;
      EXPECT_TRUE(text.ends_with(".sqlite")) << text;
      // The fixed parts of the name plus 36 characters, the length of a hyphenated UUID, between
      // the last hyphen and ".sqlite".
      EXPECT_EQ(text.size(), std::string("institute.before-academic-v1-.sqlite").size() + 36) << text;
      ASSERT_EQ(::stat((folder / name).c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
  }
  EXPECT_EQ(copies, 1);
  // Compared as a whole object, so an added, missing or renamed member fails as surely as a wrong
  // value.
  EXPECT_EQ((*state)->update_status,
            (Json{{"availableVersion", ""}, {"configured", false}, {"message", ""}, {"percent", 0}, {"phase", "idle"},
                  {"version", "1.0.0"}}));
}


// ---- the one-time import of an older installation's database ----

struct LegacyShape {
  // Each flag adds one table with its records. The defaults describe a complete older file, so a
  // test names only what differs, as in {.classes = false, .extra_table = true}.
  bool users = true;
  bool students = true;
  bool classes = true;
  bool settings = true;
  // A table outside the four base ones, used to see that the import carries over the whole file
  // and not just the tables it checks for.
  bool extra_table = false;
};

// An older installation's file: its four base tables with a few records, in the engine's default
// (rollback journal) mode.
std::filesystem::path make_legacy(const std::filesystem::path& roaming, LegacyShape shape = {}) {
  const auto folder = roaming / "quillstead";
  std::filesystem::create_directories(folder);
  const auto path = folder / "institute.sqlite";
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  // The handle takes ownership straight after the open, whatever its result, since SQLite can hand
  // back a connection to be closed even when opening fails. It closes on return, so setup meets a
  // finished file that no one holds open.
  SqliteHandle db(raw);
  std::string script;
  if (shape.users) {
    // This table lacks the phone, picture, language and number columns, so an imported file still
    // has to go through the step that adds them.
    script += "CREATE TABLE users(id TEXT PRIMARY KEY,name TEXT NOT NULL,email TEXT NOT NULL UNIQUE,password_salt TEXT NOT NULL,"
              "password_hash TEXT NOT NULL,role TEXT NOT NULL CHECK(role IN ('owner','staff')),created_at TEXT NOT NULL);"
              "INSERT INTO users VALUES('u1','Owner','owner@example.lk','aa','bb','owner','2023-01-01T00:00:00+00:00');";
  }
  if (shape.students) {
    script += "CREATE TABLE students(id TEXT PRIMARY KEY,name TEXT NOT NULL,phone TEXT NOT NULL DEFAULT '',card_code TEXT NOT NULL UNIQUE,created_at TEXT NOT NULL);"
              "INSERT INTO students VALUES('s1','Nimal','+94771234567','0123456789ABCDEF01234567','2023-01-02T00:00:00+00:00');";
  }
  if (shape.classes) {
    script += "CREATE TABLE classes(id TEXT PRIMARY KEY,name TEXT NOT NULL,schedule TEXT NOT NULL DEFAULT '',created_at TEXT NOT NULL);"
              "INSERT INTO classes VALUES('c1','Grade 10 Maths','Mon 16:00','2023-01-03T00:00:00+00:00');";
  }
  if (shape.settings) {
    // The recognisable identifier lets the import test tell a kept value from a newly generated
    // one.
    script += "CREATE TABLE settings(key TEXT PRIMARY KEY,value TEXT NOT NULL);"
              "INSERT INTO settings VALUES('installation_id','legacy-install'),('remembered_user','u1');";
  }
  if (shape.extra_table) script += "CREATE TABLE notes(id INTEGER PRIMARY KEY,body TEXT);INSERT INTO notes(body) VALUES('kept');";
  EXPECT_EQ(sqlite3_exec(db.get(), script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db.get());
  return path;
}

// Binary mode keeps the bytes as they are on disk, which the before-and-after comparison needs. A
// file that cannot be opened gives an empty string.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LegacyImport : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared: roaming is built from temp and folder
  // from roaming, so the three must stay in this order.
  testing::TempDir temp;
  std::filesystem::path roaming = temp.path() / "roaming";
  // The new data folder lies beside "quillstead" in the roaming folder. Neither exists until a
  // test or setup makes it.
  std::filesystem::path folder = roaming / "app.ulvara.institute";
};

TEST_F(LegacyImport, GoodFileIsCopiedOnceAndMigrated) {
  const auto legacy = make_legacy(roaming, {.extra_table = true});
  const std::string legacy_before = file_bytes(legacy);
  {
    // The state and the lock live in this inner block, so they are gone before the files are
    // examined and the database is opened again below.
    auto state = setup_application(options_for(folder, roaming));
    ASSERT_TRUE(state.has_value()) << state.error();
    EXPECT_TRUE((*state)->migrated);
    auto repository = lock_repository(**state);
    sqlite3* db = (*repository)->db();
    EXPECT_EQ(rows_of(db, "SELECT name FROM students")[0]["name"], "Nimal");
    EXPECT_EQ(rows_of(db, "SELECT body FROM notes")[0]["body"], "kept");
    // The older file has no academic_migrations table, so all eleven versions must have been
    // applied after the copy.
    EXPECT_EQ(rows_of(db, "SELECT count(*) AS n FROM academic_migrations")[0]["n"], 11);
    // The older installation's identifier stays the identifier.
    EXPECT_EQ(rows_of(db, "SELECT value FROM settings WHERE key='installation_id'")[0]["value"], "legacy-install");
    // The older users table had no such column; the existing owner receives its default value.
    EXPECT_EQ(rows_of(db, "SELECT language FROM users")[0]["language"], "default");
  }
  // The older file is only ever read, and no import copy is left behind.
  EXPECT_EQ(file_bytes(legacy), legacy_before);
  for (const auto& name : files_in(folder)) EXPECT_FALSE(name.string().starts_with("institute.migration-")) << name;
  struct stat info{};
  ASSERT_EQ(::stat((folder / "institute.sqlite").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The next start finds the database and imports nothing.
  {
    auto repository_db = open_connection(folder / "institute.sqlite");
    ASSERT_TRUE(repository_db.has_value());
    // The new database now says "Changed" while the older file still says "Nimal", so a second
    // import would show itself by bringing the old name back.
    ASSERT_TRUE(execute(repository_db->get(), "UPDATE students SET name='Changed'").has_value());
  }
  auto again = setup_application(options_for(folder, roaming));
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_FALSE((*again)->migrated);
  auto repository = lock_repository(**again);
  EXPECT_EQ(rows_of((*repository)->db(), "SELECT name FROM students")[0]["name"], "Changed");
}

TEST_F(LegacyImport, FileFailingItsIntegrityCheckStopsEveryStart) {
  const auto legacy = make_legacy(roaming);
  {
    // Enough records for several pages, then one of them overwritten.
    SqliteHandle db;
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(legacy.c_str(), &raw), SQLITE_OK);
    db.reset(raw);
    // 400 rows of 200 hex characters are about 80,000 bytes, roughly twenty pages of 4096. That
    // comfortably passes the ten-page minimum checked below.
    ASSERT_EQ(sqlite3_exec(db.get(),
                           "CREATE TABLE filler(x TEXT);WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<400) "
                           "INSERT INTO filler SELECT hex(randomblob(100)) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  const auto size = std::filesystem::file_size(legacy);
  ASSERT_GT(size, 4096u * 10);
  {
    std::fstream file(legacy, std::ios::in | std::ios::out | std::ios::binary);
    // With 4096-byte pages this is byte 8 of the third page from the end, just past the header of
    // a table leaf page. The first page stays intact, so the file still opens as a database and
    // the damage is left for the integrity check to find.
    file.seekp(static_cast<std::streamoff>(size - 4096 * 3 + 8));
    const std::string garbage(200, '\xEE');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  // The second start must fail just like the first. A leftover database in the data folder would
  // make it look like an existing installation and skip the import.
  for (int start = 0; start < 2; ++start) {
    auto state = setup_application(options_for(folder, roaming));
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(state.error(), "Legacy database integrity check failed. Restore a valid backup before migrating.");
    EXPECT_TRUE(files_in(folder).empty());
  }
}

TEST_F(LegacyImport, FileWithoutAllFourBaseTablesIsRefused) {
  // With classes left out and notes added the file still holds four tables, so counting tables
  // would accept it; the names have to be checked.
  make_legacy(roaming, {.classes = false, .extra_table = true});
  auto state = setup_application(options_for(folder, roaming));
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error(), "Legacy database is not a supported Quillstead database.");
  EXPECT_TRUE(files_in(folder).empty());
}

TEST_F(LegacyImport, FileThatIsNoDatabaseAnswersTheEngineText) {
  std::filesystem::create_directories(roaming / "quillstead");
  // The content must not be empty, because SQLite takes an empty file for a valid empty database.
  // The temporary stream closes at the end of the statement, so all bytes are written before setup
  // runs.
  std::ofstream(roaming / "quillstead" / "institute.sqlite") << std::string(5000, 'x');
  auto state = setup_application(options_for(folder, roaming));
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error(), "Database operation failed: file is not a database");
  EXPECT_TRUE(files_in(folder).empty());
}

TEST_F(LegacyImport, DirectoryInPlaceOfTheFileIsNotImported) {
  // Something exists at the expected path, but it is no regular file. Setup must carry on as a
  // first start instead of failing or reporting an import.
  std::filesystem::create_directories(roaming / "quillstead" / "institute.sqlite");
  auto state = setup_application(options_for(folder, roaming));
  ASSERT_TRUE(state.has_value()) << state.error();
  EXPECT_FALSE((*state)->migrated);
  auto repository = lock_repository(**state);
  EXPECT_TRUE(rows_of((*repository)->db(), "SELECT * FROM users").empty());
}

TEST_F(LegacyImport, ExistingDatabaseIsNeverReplaced) {
  {
    // The first start finds no older file and creates a new database. The older file is added only
    // after this state is released, so the second start sees both.
    auto first = setup_application(options_for(folder, roaming));
    ASSERT_TRUE(first.has_value()) << first.error();
  }
  make_legacy(roaming);
  auto state = setup_application(options_for(folder, roaming));
  ASSERT_TRUE(state.has_value()) << state.error();
  EXPECT_FALSE((*state)->migrated);
  auto repository = lock_repository(**state);
  // An import would have brought the student "Nimal" with it.
  EXPECT_TRUE(rows_of((*repository)->db(), "SELECT * FROM students").empty());
}

TEST_F(LegacyImport, UnknownRoamingFolderSkipsTheImport) {
  // Even with an older file under the current folder's "quillstead".
  make_legacy(temp.path());
  const auto previous = std::filesystem::current_path();
  // A missing roaming folder treated as an empty path would make the lookup relative, and from
  // here "quillstead/institute.sqlite" does exist.
  std::filesystem::current_path(temp.path());
  auto state = setup_application(options_for(folder, std::nullopt));
  // Restored before the first assertion, because a failing ASSERT returns at once and would leave
  // later tests running inside this temp folder.
  std::filesystem::current_path(previous);
  ASSERT_TRUE(state.has_value()) << state.error();
  EXPECT_FALSE((*state)->migrated);
  auto repository = lock_repository(**state);
  EXPECT_TRUE(rows_of((*repository)->db(), "SELECT * FROM students").empty());
}

// ---- later start-up steps ----

TEST(Setup, AnExistingDataFolderBecomesItsOwnersAlone) {
  testing::TempDir temp;
  const auto folder = temp.path() / "app.ulvara.institute";
  std::filesystem::create_directories(folder);
  // Set explicitly so that the starting mode does not depend on the umask of whoever runs the
  // tests.
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  auto state = setup_application(options_for(folder));
  ASSERT_TRUE(state.has_value()) << state.error();
  EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms(0700));
}

TEST(Setup, ExistingInstallationIdIsKeptWhateverItsForm) {
  testing::TempDir temp;
  {
    auto first = setup_application(options_for(temp.path()));
    ASSERT_TRUE(first.has_value());
    auto repository = lock_repository(**first);
    // The value is deliberately not a UUID: a start that validated the identifier would replace
    // it.
    ASSERT_TRUE(execute((*repository)->db(), "UPDATE settings SET value='not a uuid' WHERE key='installation_id'").has_value());
  }
  auto again = setup_application(options_for(temp.path()));
  ASSERT_TRUE(again.has_value());
  auto repository = lock_repository(**again);
  EXPECT_EQ(rows_of((*repository)->db(), "SELECT value FROM settings WHERE key='installation_id'")[0]["value"], "not a uuid");
}

TEST(Setup, UserColumnsArriveTogetherOrNotAtAll) {
  testing::TempDir temp;
  const auto path = temp.path() / "institute.sqlite";
  {
    // At this point the users table exists without the later columns, which setup_application adds
    // in a separate step.
    auto db = open_database(path);
    ASSERT_TRUE(db.has_value());
    // An older table that already has "Language" in another letter case: phone and picture come
    // first and would be added before the engine refuses the duplicate.
    ASSERT_TRUE(execute((*db).get(), "ALTER TABLE users ADD COLUMN Language TEXT").has_value());
  }
  auto state = setup_application(options_for(temp.path()));
  ASSERT_FALSE(state.has_value());
  // SQLite compares column names without regard to letter case, so adding "language" collides with
  // the existing "Language".
  EXPECT_EQ(state.error(), "Database operation failed: duplicate column name: language");
  // A separate connection sees just what was committed, so it shows whether the columns added
  // before the failure were rolled back.
  auto db = open_connection(path);
  ASSERT_TRUE(db.has_value());
  Rows columns = rows_of(db->get(), "SELECT name FROM pragma_table_info('users') WHERE name IN ('phone','picture','number_locale')");
  EXPECT_TRUE(columns.empty());
  EXPECT_NE(sqlite3_get_autocommit(db->get()), 0);
}

TEST(Setup, NewerDatabaseStopsStartUpWithoutACopy) {
  testing::TempDir temp;
  {
    auto first = setup_application(options_for(temp.path()));
    ASSERT_TRUE(first.has_value());
    auto repository = lock_repository(**first);
    // One above 11, the highest version a first start records.
    ASSERT_TRUE(execute((*repository)->db(), "INSERT INTO academic_migrations VALUES(12)").has_value());
  }
  // Taken once the first start's connection is closed, so SQLite's WAL side files do not blur the
  // comparison. The list already holds the copy made by the first start, and equality afterwards
  // means no second one was added.
  const auto files_before = files_in(temp.path());
  auto state = setup_application(options_for(temp.path()));
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error(), "This database requires a newer application version.");
  EXPECT_EQ(files_in(temp.path()), files_before);
}

TEST(Setup, UpdaterCountsAsConfiguredOnlyWithAKeyAndAnEndpoint) {
  struct Case {
    std::string endpoint;
    std::string pubkey;
    bool configured;
  };
  // Both values are needed, and a key of nothing but spaces, tabs and line breaks counts as none.
  const Case cases[] = {{"https://updates.example/{{target}}", "RWQ", true},
                        {"https://updates.example/{{target}}", " \t\n", false},
                        {"", "RWQ", false},
                        {"", "", false}};
  for (const Case& c : cases) {
    // Each case gets its own folder, so every one is a first start and none meets another's
    // database.
    testing::TempDir temp;
    SetupOptions options = options_for(temp.path());
    options.updater.endpoint = c.endpoint;
    options.updater.pubkey = c.pubkey;
    auto state = setup_application(options);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ((*state)->update_status["configured"], c.configured) << c.endpoint << "|" << c.pubkey;
  }
}

TEST(Setup, DataFolderThatCannotBeMadeEndsStartUpWithTheSystemText) {
  testing::TempDir temp;
  // A regular file stands where a parent folder is needed, so creating the folder fails with
  // ENOTDIR, whose system text is the one expected below.
  std::ofstream(temp.path() / "blocked") << "x";
  auto state = setup_application(options_for(temp.path() / "blocked" / "app.ulvara.institute"));
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error(), "Not a directory");
}

}  // namespace
}  // namespace quill
