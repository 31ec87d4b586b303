// The numbered migrations from every earlier version, their one transaction and the copy taken
// before them, on real database files in a temp folder.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>

#include "db/database_file.h"
#include "db/schema.h"
#include "db/sql.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

// When the older files were made.
const FixedClock kBuildClock(std::chrono::sys_days{std::chrono::year{2024} / 6 / 15} + 9h);
// 2025-03-31 20:00 UTC: still March in UTC, already April in Asia/Colombo (+05:30).
const FixedClock kStartClock(std::chrono::sys_days{std::chrono::year{2025} / 3 / 31} + 20h);

// Reads the whole file in binary mode so that two snapshots can be compared byte for byte. A file
// that can't be opened yields an empty string, not an error, so two failed reads would compare
// equal.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs one statement that must succeed. ASSERT_TRUE in a helper returns from the helper alone: the
// test is marked failed, but the caller goes on with its next line.
void run(sqlite3* db, std::string_view sql, const SqlParams& params = {}) {
  auto done = execute(db, sql, params);
  ASSERT_TRUE(done.has_value()) << sql << ": " << done.error().message;
}

// Uses EXPECT and not ASSERT because a fatal assertion can't be used in a function that returns a
// value. A failed query is recorded and comes back as an empty list.
Rows rows_of(sqlite3* db, std::string_view sql) {
  auto rows = query_rows(db, sql);
  EXPECT_TRUE(rows.has_value()) << sql << ": " << rows.error();
  return rows.value_or(Rows{});
}

// A file at `version`, made the way older releases made it: the fixed scripts, then the first
// `version` migrations.
SqliteHandle build_database(const std::filesystem::path& path, int version) {
  // open_database runs the fixed scripts, so version 0 means their tables with no numbered
  // migration applied.
  auto db = open_database(path);
  EXPECT_TRUE(db.has_value()) << db.error();
  // Callers must test the handle before they use it; the failure itself is already recorded above.
  if (!db) return nullptr;
  // One transaction spans the whole loop, so the file ends up holding the requested migrations
  // together.
  auto transaction = Transaction::begin(db->get());
  EXPECT_TRUE(transaction.has_value());
  for (int v = 1; v <= version; ++v) {
    // Built with the June 2024 clock, so whatever a migration derives from the date here can be
    // told apart from what a later start under kStartClock derives.
    auto applied = apply_migration(db->get(), v, kBuildClock);
    EXPECT_TRUE(applied.has_value()) << applied.error();
  }
  // For version 0 the loop body doesn't run and this commits an empty transaction.
  EXPECT_TRUE(transaction->commit().has_value());
  return std::move(*db);
}

// Records of the kind that existed at `version`.
void add_records(sqlite3* db, int version) {
  // This user has to exist first: the fee charges below name u1 as their creator.
  run(db, "INSERT INTO users(id,name,email,password_salt,password_hash,role,created_at) VALUES('u1','Owner','o@x.lk','s','h','owner','2024-01-01T00:00:00+00:00')");
  for (const char* id : {"s1", "s2", "s3", "s4"}) {
    run(db, "INSERT INTO students(id,name,card_code,created_at) VALUES(?,?,?,'2024-01-01T00:00:00+00:00')",
        {std::string(id), std::string("Student ") + id, std::string("CARD-") + id});
  }
  run(db, "INSERT INTO classes(id,name,created_at) VALUES('c1','Maths','2024-01-01T00:00:00+00:00')");
  run(db, "INSERT INTO classes(id,name,created_at) VALUES('c2','Physics','2024-01-01T00:00:00+00:00')");
  // s1 and s2 go to c1, s3 and s4 to c2. The tests rely on this split when they work out the
  // expected periods and rates.
  run(db, "INSERT INTO enrollments(student_id,class_id) VALUES('s1','c1'),('s2','c1'),('s3','c2'),('s4','c2')");
  // The columns active, enrolled_at and ended_at are used from version 1 on; a version 0 file gets
  // the bare enrolments above.
  if (version >= 1) {
    // s1: active since January 2024; s2: ended in May 2025; s3: ended in January 2024; s4: active,
    // enrolment time never recorded.
    run(db, "UPDATE enrollments SET enrolled_at='2024-01-10T08:00:00+00:00' WHERE student_id IN ('s1','s2','s3')");
    // This end lies after the month in which billing starts under kStartClock (2025-04), so s2
    // still gets a period, closed in 2025-05.
    run(db, "UPDATE enrollments SET active=0,ended_at='2025-05-02T08:00:00+00:00' WHERE student_id='s2'");
    // This end lies before billing starts, so s3 is expected to get no period.
    run(db, "UPDATE enrollments SET active=0,ended_at='2024-01-20T08:00:00+00:00' WHERE student_id='s3'");
  }
  // Migration 3 brings the fee columns of classes, so fees and charges can be stored from there
  // on. Class c2 is left without a fee on purpose: its rate must come out as null.
  if (version >= 3) {
    run(db, "UPDATE classes SET fee_minor=150000,fee_currency='LKR' WHERE id='c1'");
    for (const char* id : {"f1", "f2", "f3"}) {
      run(db, "INSERT INTO fee_charges(id,student_id,class_id,month,amount_minor,currency,created_at,created_by) "
              "VALUES(?,'s1','c1',?,150000,'LKR','2024-02-01T00:00:00+00:00','u1')",
          {std::string(id), std::string("2024-0") + id[1]});
    }
  }
  // The concessions go into a version 5 file alone. f3 keeps the default, so the test sees one
  // charge at half, one free and one at full price.
  if (version == 5) {
    run(db, "UPDATE fee_charges SET concession='half' WHERE id='f1'");
    run(db, "UPDATE fee_charges SET concession='free' WHERE id='f2'");
  }
  // Stored before the migrations under test run, because the billing data step takes its time zone
  // from this setting.
  run(db, "INSERT INTO settings(key,value) VALUES('time_zone','Asia/Colombo')");
}

// The schema as the engine stores it, in a stable order.
Rows schema_of(sqlite3* db) {
  // The sql column holds the text of each CREATE statement, so a difference in wording counts as
  // well as one in shape. Sorting by type and name removes the order of creation, which differs
  // between an upgraded and a new file.
  return rows_of(db, "SELECT type,name,tbl_name,sql FROM sqlite_master ORDER BY type,name");
}

// Lists the copies by the start of their name. Call it before opening a copy: side files that
// SQLite puts next to a database, such as -wal, carry the same prefix and would be counted too.
// The directory gives no fixed order, which doesn't matter while the tests expect one copy at
// most.
std::vector<std::filesystem::path> pre_migration_copies(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> copies;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("institute.before-academic-v")) copies.push_back(entry.path());
  }
  return copies;
}

// The parameter is the version the file stands at before it is migrated.
class MigrationFromVersion : public ::testing::TestWithParam<int> {};

// Builds a file at the start version, fills it, closes it and migrates it through a new
// connection, as a program start would. The result is then compared with a newly made database,
// and the copy and the derived billing rows are checked. What the billing rows should be depends
// on whether the data step ran before or after the records were added.
TEST_P(MigrationFromVersion, ReachesTheCurrentSchemaWithTheBillingDataRight) {
  const int start = GetParam();
  testing::TempDir temp;
  const auto path = temp.path() / "institute.sqlite";
  {
    // The inner block closes this connection at its end, so the migration below starts from a file
    // nobody else holds open.
    SqliteHandle db = build_database(path, start);
    ASSERT_TRUE(db);
    add_records(db.get(), start);
  }

  auto db = open_database(path);
  ASSERT_TRUE(db.has_value()) << db.error();
  auto migrated = migrate_schema(db->get(), path, kStartClock);
  ASSERT_TRUE(migrated.has_value()) << migrated.error();

  Rows versions = rows_of(db->get(), "SELECT group_concat(version) AS v FROM (SELECT version FROM academic_migrations ORDER BY version)");
  // The list is written out, not derived from kSchemaVersion, so a new migration means extending
  // it here.
  EXPECT_EQ(versions[0]["v"], "1,2,3,4,5,6,7,8,9,10,11");

  // Every road ends at the same schema, statement for statement.
  testing::TempDir fresh_temp;
  // A separate folder keeps this database and its files out of the count of copies below.
  auto fresh = open_database(fresh_temp.path() / "institute.sqlite");
  ASSERT_TRUE(fresh.has_value());
  ASSERT_TRUE(migrate_schema(fresh->get(), fresh_temp.path() / "institute.sqlite", kStartClock).has_value());
  EXPECT_EQ(schema_of(db->get()), schema_of(fresh->get()));
  EXPECT_EQ(rows_of(db->get(), "PRAGMA foreign_key_check").size(), 0u);

  // The copy taken before the migrations is the file as it was, named for the first new version.
  auto copies = pre_migration_copies(temp.path());
  // One copy is taken however many migrations follow: a start at 0 applies eleven and still leaves
  // a single copy.
  ASSERT_EQ(copies.size(), 1u);
  // A start at 3 must give a name beginning with "institute.before-academic-v4-". The closing dash
  // matters: without it "v1" would also match v10 and v11.
  EXPECT_TRUE(copies[0].filename().string().starts_with("institute.before-academic-v" + std::to_string(start + 1) + "-"));
  {
    // open_connection doesn't run the fixed scripts, so the copy is looked at as it was written.
    auto copy = open_connection(copies[0]);
    ASSERT_TRUE(copy.has_value());
    // The fallback is -1 because 0 is a real version here; a failed read can't pass for a start at
    // 0.
    EXPECT_EQ(schema_version(copy->get()).value_or(-1), start);
  }

  // The ids differ from run to run, so their shape is checked and they are then removed before the
  // rows are compared.
  const std::regex hex32("^[0-9a-f]{32}$");
  Rows settings = rows_of(db->get(), "SELECT * FROM billing_settings");
  ASSERT_EQ(settings.size(), 1u);
  // Sorted by student so that row i lines up with entry i of the expected list.
  Rows periods = rows_of(db->get(), "SELECT id,student_id,class_id,start_month,end_month FROM billing_periods ORDER BY student_id");
  Rows rates = rows_of(db->get(), "SELECT id,class_id,student_id,effective_month,amount_minor,currency FROM fee_rates ORDER BY class_id");
  // Migration 4 holds the data step that fills the billing tables. For a start at 4 or later it
  // ran inside build_database under kBuildClock, which gives 2024-06; it doesn't run again for
  // records added afterwards.
  if (start >= 4) {
    // The data step ran when that file was made, before these records existed.
    EXPECT_EQ(settings[0]["start_month"], "2024-06");
    EXPECT_TRUE(periods.empty());
    EXPECT_TRUE(rates.empty());
  } else {
    // The month is taken in the institute's zone: 20:00 UTC on 31 March plus 5:30 is 01:30 on 1
    // April, hence 2025-04. In UTC it would have been 2025-03.
    EXPECT_EQ(settings[0], (Json{{"id", 1}, {"start_month", "2025-04"}, {"time_zone", "Asia/Colombo"}}));
    std::vector<Json> expected;
    if (start == 0) {
      // Before migration 1 every enrolment is active and has no enrolment time.
      expected = {{{"student_id", "s1"}, {"class_id", "c1"}, {"start_month", "2025-04"}, {"end_month", nullptr}},
                  {{"student_id", "s2"}, {"class_id", "c1"}, {"start_month", "2025-04"}, {"end_month", nullptr}},
                  {{"student_id", "s3"}, {"class_id", "c2"}, {"start_month", "2025-04"}, {"end_month", nullptr}},
                  {{"student_id", "s4"}, {"class_id", "c2"}, {"start_month", "2025-04"}, {"end_month", nullptr}}};
    } else {
      // s1 enrolled in January 2024, but its period starts no earlier than the billing start,
      // 2025-04. s2 keeps its end month, s3 ended before billing began and drops out, and s4
      // without an enrolment time starts with billing.
      expected = {{{"student_id", "s1"}, {"class_id", "c1"}, {"start_month", "2025-04"}, {"end_month", nullptr}},
                  {{"student_id", "s2"}, {"class_id", "c1"}, {"start_month", "2025-04"}, {"end_month", "2025-05"}},
                  {{"student_id", "s4"}, {"class_id", "c2"}, {"start_month", "2025-04"}, {"end_month", nullptr}}};
    }
    // Stops here on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(periods.size(), expected.size());
    for (std::size_t i = 0; i < periods.size(); ++i) {
      EXPECT_TRUE(std::regex_match(periods[i]["id"].get<std::string>(), hex32)) << periods[i];
      periods[i].erase("id");
      EXPECT_EQ(periods[i], expected[i]);
    }
    // One class-wide rate for each class, marked by a null student_id.
    ASSERT_EQ(rates.size(), 2u);
    for (Json& rate : rates) {
      EXPECT_TRUE(std::regex_match(rate["id"].get<std::string>(), hex32)) << rate;
      rate.erase("id");
    }
    // For starts at 1 or 2 the fee columns arrive during the migration, after the classes were
    // stored, so c1 has no fee to carry over and its rate is null, as for start 0.
    const Json c1_fee = start >= 3 ? Json(150000) : Json(nullptr);
    const Json c1_currency = start >= 3 ? Json("LKR") : Json(nullptr);
    EXPECT_EQ(rates[0], (Json{{"class_id", "c1"}, {"student_id", nullptr}, {"effective_month", "2025-04"},
                              {"amount_minor", c1_fee}, {"currency", c1_currency}}));
    EXPECT_EQ(rates[1], (Json{{"class_id", "c2"}, {"student_id", nullptr}, {"effective_month", "2025-04"},
                              {"amount_minor", nullptr}, {"currency", nullptr}}));
  }

  // Other starts are left out: below 3 add_records stores no charges, and the concession values
  // are set for version 5 only.
  if (start >= 3 && start <= 5) {
    Rows discounts = rows_of(db->get(), "SELECT group_concat(discount_basis_points) AS d FROM (SELECT discount_basis_points FROM fee_charges ORDER BY id)");
    // For a start at 5, f1 at half becomes 5000, f2 free becomes 10000 and f3 stays 0, in the
    // order of their ids. Basis points count hundredths of a percent, so 10000 is the whole fee.
    EXPECT_EQ(discounts[0]["d"], start == 5 ? "5000,10000,0" : "0,0,0");
  }
}

// Range leaves out its upper end, so the starts run from 0 to kSchemaVersion - 1. A file already
// at the current version has its own test below.
INSTANTIATE_TEST_SUITE_P(EveryEarlierVersion, MigrationFromVersion, ::testing::Range(0, kSchemaVersion));

TEST(Migrations, NewDatabaseUsesTheComputersZoneWhenNoneIsSet) {
  testing::TempDir temp;
  const auto path = temp.path() / "institute.sqlite";
  auto db = open_database(path);
  ASSERT_TRUE(db.has_value());
  // Written before the migrations run, so that the data step meets the word "system" and has to
  // replace it with a real zone name.
  run(db->get(), "INSERT INTO settings(key,value) VALUES('time_zone','system')");
  ASSERT_TRUE(migrate_schema(db->get(), path, kStartClock).has_value());
  Rows settings = rows_of(db->get(), "SELECT start_month,time_zone FROM billing_settings");
  ASSERT_EQ(settings.size(), 1u);
  // The name found depends on the computer running the test, so the checks stop at it being filled
  // in and no longer "system".
  EXPECT_NE(settings[0]["time_zone"], "system");
  EXPECT_FALSE(settings[0]["time_zone"].get<std::string>().empty());
}

// One way to make a migration fail, and the exact error expected from it.
struct FailureCase {
  // Becomes part of the test name, so it must be unique and made of letters and digits.
  const char* name;
  // The version the file is built at; it must lie below the migration that is meant to fail.
  int start;
  const char* prepare;  // run on the file before the start that fails
  const char* text;
};

// GoogleTest finds this overload by argument lookup and prints the case by name instead of dumping
// the bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FailedMigration : public ::testing::TestWithParam<FailureCase> {};

// Takes the file's bytes once it is prepared and closed, lets the migration fail, and compares the
// bytes after closing again. Opening the file lies between the two snapshots as well, so that must
// not change it either.
TEST_P(FailedMigration, LeavesTheFileAsItWasAndTheCopyBesideIt) {
  const FailureCase& c = GetParam();
  testing::TempDir temp;
  const auto path = temp.path() / "institute.sqlite";
  {
    SqliteHandle db = build_database(path, c.start);
    ASSERT_TRUE(db);
    add_records(db.get(), c.start);
    run(db.get(), c.prepare);
  }
  const std::string before = file_bytes(path);
  // Guards the comparison below: two unreadable files would both read as empty and look equal.
  ASSERT_FALSE(before.empty());

  {
    auto db = open_database(path);
    ASSERT_TRUE(db.has_value()) << db.error();
    auto migrated = migrate_schema(db->get(), path, kStartClock);
    ASSERT_FALSE(migrated.has_value());
    EXPECT_EQ(migrated.error(), c.text);
    // No transaction is left open on the shared connection.
    EXPECT_NE(sqlite3_get_autocommit(db->get()), 0);
    // Read while the same connection is still open, so it shows that the rollback has happened
    // already and doesn't depend on closing.
    EXPECT_EQ(schema_version(db->get()).value_or(-1), c.start);
  }
  EXPECT_EQ(file_bytes(path), before);
  // Changes left in a write-ahead log would not show in the bytes of the main file, so the log
  // itself must be gone.
  EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));

  auto copies = pre_migration_copies(temp.path());
  // The copy is made before the first migration and stays when a later one fails.
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].filename().string().starts_with("institute.before-academic-v" + std::to_string(c.start + 1) + "-"));
  auto copy = open_connection(copies[0]);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(quick_check(copy->get()).value_or(""), "ok");
  EXPECT_EQ(schema_version(copy->get()).value_or(-1), c.start);
  // Four is what add_records stored: the copy carries the records, not just the tables.
  EXPECT_EQ(rows_of(copy->get(), "SELECT count(*) AS n FROM students")[0]["n"], 4);
}

// The billing cases start below 4, so that the data step runs in the start under test and not
// while the file is built. In DataStepRefused, s2 ends in 2025-05 but now enrolled in 2026-01, so
// its period would run backwards.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedMigration,
    ::testing::Values(
        // Migrations 5 to 7 of the same start are undone with the failing one.
        FailureCase{"ScriptFails", 4, "CREATE TABLE halls(id TEXT)",
                    "Migration 8 failed; original database retained: table halls already exists"},
        FailureCase{"UnknownBillingZone", 2, "UPDATE settings SET value='Mars/Olympus_Mons' WHERE key='time_zone'",
                    "Invalid billing timezone."},
        FailureCase{"ZoneNameIsCaseSensitive", 0, "UPDATE settings SET value='asia/colombo' WHERE key='time_zone'",
                    "Invalid billing timezone."},
        FailureCase{"DataStepRefused", 3,
                    // A period that would end before it starts breaks the billing_periods check.
                    "UPDATE enrollments SET enrolled_at='2026-01-01T00:00:00+00:00' WHERE student_id='s2'",
                    "CHECK constraint failed: end_month IS NULL OR end_month>=start_month"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Here each migration succeeds and the commit is what fails, which needs its own way back to the
// old state.
TEST(Migrations, FailedCommitRollsBackAndKeepsTheOriginal) {
  testing::TempDir temp;
  const auto path = temp.path() / "institute.sqlite";
  { ASSERT_TRUE(build_database(path, 6)); }
  const std::string before = file_bytes(path);
  {
    auto db = open_database(path);
    ASSERT_TRUE(db.has_value());
    // A commit hook that returns non-zero makes SQLite turn the COMMIT into a rollback. It is set
    // after open_database, so the work done on opening isn't affected.
    sqlite3_commit_hook(db->get(), [](void*) { return 1; }, nullptr);
    auto migrated = migrate_schema(db->get(), path, kStartClock);
    ASSERT_FALSE(migrated.has_value());
    // Non-zero means autocommit is on again, so no transaction is open.
    EXPECT_NE(sqlite3_get_autocommit(db->get()), 0);
    EXPECT_EQ(schema_version(db->get()).value_or(-1), 6);
  }
  EXPECT_EQ(file_bytes(path), before);
}

// Covers both ends of the version check: a file at the current version has nothing to migrate, and
// one marked as version 12 is refused by open_database and by migrate_schema alike.
TEST(Migrations, NewerVersionIsRefusedUntouchedAndCurrentVersionIsLeftAlone) {
  testing::TempDir temp;
  const auto path = temp.path() / "institute.sqlite";
  {
    SqliteHandle db = build_database(path, kSchemaVersion);
    ASSERT_TRUE(db);
  }
  {
    auto db = open_database(path);
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(migrate_schema(db->get(), path, kStartClock).has_value());
    // With no migration pending, no copy is taken, so an ordinary start doesn't add files to the
    // folder.
    EXPECT_TRUE(pre_migration_copies(temp.path()).empty());
    // The schema stays the current one; the recorded number alone makes the file count as newer.
    run(db->get(), "INSERT INTO academic_migrations(version) VALUES(12)");
  }
  const std::string before = file_bytes(path);
  {
    // Refused on opening, before the fixed scripts could write to it.
    auto db = open_database(path);
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(db.error(), "This database requires a newer application version.");
  }
  {
    // The migrations hold to the same refusal on a connection opened without the fixed scripts.
    auto db = open_connection(path);
    ASSERT_TRUE(db.has_value());
    auto migrated = migrate_schema(db->get(), path, kStartClock);
    ASSERT_FALSE(migrated.has_value());
    EXPECT_EQ(migrated.error(), "This database requires a newer application version.");
  }
  // The refusal comes before the copy step too, so nothing has appeared beside the file.
  EXPECT_TRUE(pre_migration_copies(temp.path()).empty());
  EXPECT_EQ(file_bytes(path), before);
}

TEST(Migrations, EachMigrationAppliesOnlyOnce) {
  testing::TempDir temp;
  SqliteHandle db = build_database(temp.path() / "institute.sqlite", 3);
  ASSERT_TRUE(db);
  // apply_migration doesn't skip a version that was applied before: the script runs again and
  // stops at a column that exists. Choosing the pending versions is up to the caller.
  auto again = apply_migration(db.get(), 3, kStartClock);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "Migration 3 failed; original database retained: duplicate column name: fee_minor");
}

// First stores a valid set of rows, then tries statements that each break a rule against them, and
// last pins the names of the indexes and tables.
TEST(Schema, ChecksAndIndexesHoldTheRecordsToTheirShape) {
  testing::TempDir temp;
  const auto path = temp.path() / "institute.sqlite";
  auto db = open_database(path);
  ASSERT_TRUE(db.has_value());
  ASSERT_TRUE(migrate_schema(db->get(), path, kStartClock).has_value());
  sqlite3* h = db->get();
  // Gives the parents that the rows below refer to: user u1, students s1 to s4 and classes c1 and
  // c2.
  add_records(h, kSchemaVersion);
  run(h, "INSERT INTO subjects(id,name,created_at,updated_at) VALUES('sub1','Maths','t','t')");
  run(h, "INSERT INTO halls(id,name,time_zone) VALUES('h1','Main Hall','UTC')");
  // An open period, marked by the null end month. p2 below collides with it.
  run(h, "INSERT INTO billing_periods VALUES('p1','s1','c1','2025-04',NULL)");
  // A class-wide rate has a null student. SQLite treats nulls in a unique index as distinct, so a
  // plain index over class, student and month would let r3 in; the refusal below shows that this
  // case is covered.
  run(h, "INSERT INTO fee_rates VALUES('r1','c1',NULL,'2025-04',100,'LKR')");
  run(h, "INSERT INTO fee_rates VALUES('r2','c1','s1','2025-04',50,'LKR')");
  run(h, "INSERT INTO teachers(id,name,email,phone,created_at,updated_at) VALUES('t1','T','t@x.lk','+94771234567','t','t')");
  run(h, "INSERT INTO exams(id,title,class_id,subject_id,subject_name,teacher_id,teacher_name,exam_date,academic_year,max_mark_units,description,state,archived,revision) "
         "VALUES('e1','Term 1','c1','sub1','Maths','t1','T','2025-04-01','2025',100,'','draft',0,1)");
  run(h, "INSERT INTO exam_results VALUES('e1','s1','scored',70)");

  struct Refusal {
    const char* sql;
  };
  // Keep each statement valid apart from the one rule it breaks. The loop accepts any constraint
  // error, so a second mistake in a row would hide that the intended rule is gone.
  const Refusal refusals[] = {
      {"INSERT INTO subjects(id,name,created_at,updated_at) VALUES('sub2','MATHS','t','t')"},  // NOCASE unique
      {"INSERT INTO halls(id,name,time_zone) VALUES('h2','main hall','UTC')"},
      {"INSERT INTO billing_periods VALUES('p2','s1','c1','2025-05',NULL)"},  // second open period
      {"INSERT INTO billing_periods VALUES('p3','s2','c1','2025-05','2025-04')"},
      {"INSERT INTO fee_rates VALUES('r3','c1',NULL,'2025-04',200,'LKR')"},  // second class-wide rate
      {"INSERT INTO fee_rates VALUES('r4','c1','s1','2025-04',70,'LKR')"},
      {"INSERT INTO fee_rates VALUES('r5','c1',NULL,'2025-06',1000000000001,'LKR')"},
      {"INSERT INTO billing_settings VALUES(2,'2025-01','UTC')"},
      {"INSERT INTO class_schedules(class_id,weekday,start_time,end_time) VALUES('c1',8,'10:00','11:00')"},
      {"INSERT INTO class_schedules(class_id,weekday,start_time,end_time) VALUES('c1',1,'10:00','10:00')"},
      {"INSERT INTO fee_payments(id,charge_id,request_id,request_payload,amount_minor,method,reference,received_on,created_at,created_by,receipt_number,receipt_json) "
       "VALUES('pay1','f1','q1','{}',0,'cash','','2025-04-01','t','u1','R-1','{}')"},
      {"INSERT INTO fee_charges(id,student_id,class_id,month,amount_minor,currency,created_at,created_by,concession) "
       "VALUES('f9','s1','c1','2025-09',1,'LKR','t','u1','third')"},
      {"INSERT INTO exam_results VALUES('e1','s2','absent',10)"},
      {"INSERT INTO exam_results VALUES('e1','s3','scored',NULL)"},
      {"INSERT INTO users(id,name,email,password_salt,password_hash,role,created_at) VALUES('u2','A','a@x','s','h','admin','t')"},
      {"INSERT INTO enrollments(student_id,class_id) VALUES('s1','no-such-class')"},  // foreign keys are on
      {"DELETE FROM classes WHERE id='c1'"},                                          // still referenced
      {"UPDATE classes SET class_type='hybrid' WHERE id='c1'"},
      {"UPDATE classes SET opens_before=1441 WHERE id='c1'"},
  };
  for (const Refusal& r : refusals) {
    auto done = execute(h, r.sql);
    ASSERT_FALSE(done.has_value()) << r.sql;
    // Tells a broken rule from a statement that couldn't run, such as one naming a column that
    // doesn't exist.
    EXPECT_TRUE(done.error().is_constraint()) << r.sql << ": " << done.error().message;
  }
  // A closed period and a rate for another student are no conflict.
  run(h, "INSERT INTO billing_periods VALUES('p4','s1','c1','2024-01','2024-03')");
  // s4 is enrolled in c2 and not in c1, yet the rate is accepted: the tables don't tie a student's
  // rate to an enrolment.
  run(h, "INSERT INTO fee_rates VALUES('r6','c1','s4','2025-04',10,'LKR')");

  // Indexes that SQLite creates by itself for primary keys and unique columns have a null sql and
  // are left out.
  Rows indexes = rows_of(h, "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY name");
  std::vector<std::string> names;
  for (const Json& row : indexes) names.push_back(row["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"attendance_date", "billing_open_period", "classes_instructor",
                                             "enrollments_class", "exam_filters", "fee_charges_month", "fee_class_rate",
                                             "fee_payments_charge", "fee_student_rate", "hall_schedule"}));
  Rows tables = rows_of(h, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
  names.clear();
  for (const Json& row : tables) names.push_back(row["name"]);
  // The full list in sorted order, so a table added or dropped by a migration has to be entered
  // here as well.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "academic_migrations", "attachments", "attendance", "billing_periods", "billing_settings",
                       "class_schedules", "classes", "enrollments", "exam_audit", "exam_results", "exams", "fee_audit",
                       "fee_charges", "fee_payments", "fee_rate_audit", "fee_rates", "google_identities", "halls",
                       "receipt_templates", "security_audit", "settings", "students", "subjects", "teacher_qualifications",
                       "teacher_subjects", "teachers", "users"}));
}

}  // namespace
}  // namespace quill
