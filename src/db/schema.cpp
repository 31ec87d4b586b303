/*
 * Opens the database file, decides whether it may be used, and brings its tables up to the form
 * the program expects. open_database checks the file before the fixed scripts change it, and those
 * scripts create the register table that schema_version reads. migrate_schema then copies the file
 * and runs the outstanding numbered scripts in one transaction, with apply_migration recording
 * each number in that register. ensure_query_indexes and upgrade_user_columns work outside the
 * numbering and look at what is already there; the indexes name tables that the migrations create,
 * so they must come after migrate_schema.
 */
#include "db/schema.h"

#include <date/tz.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>

#include "db/database_file.h"
#include "platform/time_zone.h"
#include "platform/uuid.h"

namespace quill {

// ---- the fixed scripts: the oldest tables, created only when missing ----

const std::string_view kBaseScript = R"sql(
PRAGMA foreign_keys=ON;
PRAGMA journal_mode=WAL;
PRAGMA busy_timeout=5000;
CREATE TABLE IF NOT EXISTS students(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  card_code TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS classes(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  schedule TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS enrollments(
  student_id TEXT NOT NULL REFERENCES students(id),
  class_id TEXT NOT NULL REFERENCES classes(id),
  PRIMARY KEY(student_id,class_id));
CREATE TABLE IF NOT EXISTS attendance(
  id TEXT PRIMARY KEY,
  student_id TEXT NOT NULL REFERENCES students(id),
  class_id TEXT NOT NULL REFERENCES classes(id),
  session_date TEXT NOT NULL,
  checked_in_at TEXT NOT NULL,
  UNIQUE(student_id,class_id,session_date));
CREATE INDEX IF NOT EXISTS attendance_date ON attendance(session_date,class_id);
CREATE TABLE IF NOT EXISTS users(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT NOT NULL UNIQUE,
  password_salt TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  role TEXT NOT NULL CHECK(role IN ('owner','staff')),
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS settings(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL);
)sql";

// The primary key and the UNIQUE user_id together make the link one to one: a subject belongs to
// one user, and a user has at most one subject.
const std::string_view kIdentityScript =
    "CREATE TABLE IF NOT EXISTS google_identities(subject TEXT PRIMARY KEY,user_id TEXT NOT NULL UNIQUE REFERENCES "
    "users(id));";

// Holds one row for each applied migration; the highest number is the version of the file, and an
// empty table means version 0.
const std::string_view kRegisterScript = "CREATE TABLE IF NOT EXISTS academic_migrations(version INTEGER PRIMARY KEY);";

namespace {

// ---- the numbered migrations: plain statements, so a migration applied twice fails ----

constexpr std::string_view kMigration1 = R"sql(
ALTER TABLE users ADD COLUMN phone_country TEXT NOT NULL DEFAULT '';
ALTER TABLE students ADD COLUMN email TEXT NOT NULL DEFAULT '';
ALTER TABLE students ADD COLUMN date_of_birth TEXT NOT NULL DEFAULT '';
ALTER TABLE students ADD COLUMN address TEXT NOT NULL DEFAULT '';
ALTER TABLE students ADD COLUMN guardian_name TEXT NOT NULL DEFAULT '';
ALTER TABLE students ADD COLUMN guardian_phone TEXT NOT NULL DEFAULT '';
ALTER TABLE students ADD COLUMN phone_country TEXT NOT NULL DEFAULT '';
ALTER TABLE students ADD COLUMN guardian_phone_country TEXT NOT NULL DEFAULT '';
ALTER TABLE students ADD COLUMN active INTEGER NOT NULL DEFAULT 1 CHECK(active IN (0,1));
ALTER TABLE students ADD COLUMN updated_at TEXT NOT NULL DEFAULT '';
CREATE TABLE subjects(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE,
  description TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL);
CREATE TABLE teachers(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT NOT NULL,
  phone TEXT NOT NULL,
  phone_country TEXT NOT NULL DEFAULT '',
  active INTEGER NOT NULL DEFAULT 1 CHECK(active IN (0,1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL);
CREATE TABLE teacher_subjects(
  teacher_id TEXT NOT NULL REFERENCES teachers(id),
  subject_id TEXT NOT NULL REFERENCES subjects(id),
  PRIMARY KEY(teacher_id,subject_id));
ALTER TABLE classes ADD COLUMN description TEXT NOT NULL DEFAULT '';
ALTER TABLE classes ADD COLUMN subject_id TEXT REFERENCES subjects(id);
ALTER TABLE classes ADD COLUMN instructor_id TEXT REFERENCES teachers(id);
ALTER TABLE classes ADD COLUMN time_zone TEXT;
ALTER TABLE classes ADD COLUMN updated_at TEXT NOT NULL DEFAULT '';
CREATE TABLE class_schedules(
  class_id TEXT NOT NULL REFERENCES classes(id),
  weekday INTEGER NOT NULL CHECK(weekday BETWEEN 1 AND 7),
  start_time TEXT NOT NULL,
  end_time TEXT NOT NULL CHECK(end_time>start_time),
  PRIMARY KEY(class_id,weekday));
ALTER TABLE enrollments ADD COLUMN active INTEGER NOT NULL DEFAULT 1 CHECK(active IN (0,1));
ALTER TABLE enrollments ADD COLUMN enrolled_at TEXT NOT NULL DEFAULT '';
ALTER TABLE enrollments ADD COLUMN ended_at TEXT;
CREATE INDEX classes_instructor ON classes(instructor_id);
CREATE INDEX enrollments_class ON enrollments(class_id,active);
)sql";

// Classes already in the file start with attendance_enabled 0. SQLite adds a NOT NULL column to a
// table only with a non-null default, so these defaults also fill the existing rows.
constexpr std::string_view kMigration2 = R"sql(
ALTER TABLE classes ADD COLUMN attendance_enabled INTEGER NOT NULL DEFAULT 0 CHECK(attendance_enabled IN (0,1));
ALTER TABLE classes ADD COLUMN opens_before INTEGER NOT NULL DEFAULT 15 CHECK(opens_before BETWEEN 0 AND 1440);
ALTER TABLE classes ADD COLUMN closes_after INTEGER NOT NULL DEFAULT 30 CHECK(closes_after BETWEEN 0 AND 1440);
)sql";

// A class without a fee keeps fee_minor NULL, which differs from a fee of 0. The UNIQUE key allows
// one charge per student, class and month, and a cancelled charge still occupies it. request_id is
// UNIQUE, so inserting the same request twice fails instead of recording a second payment.
// Migration 4 copies the two fee columns of classes into fee_rates.
constexpr std::string_view kMigration3 = R"sql(
ALTER TABLE classes ADD COLUMN fee_minor INTEGER CHECK(fee_minor IS NULL OR fee_minor BETWEEN 0 AND 1000000000000);
ALTER TABLE classes ADD COLUMN fee_currency TEXT;
CREATE TABLE fee_charges(
  id TEXT PRIMARY KEY,
  student_id TEXT NOT NULL REFERENCES students(id),
  class_id TEXT NOT NULL REFERENCES classes(id),
  month TEXT NOT NULL,
  amount_minor INTEGER NOT NULL CHECK(amount_minor BETWEEN 0 AND 1000000000000),
  currency TEXT NOT NULL,
  cancelled INTEGER NOT NULL DEFAULT 0 CHECK(cancelled IN (0,1)),
  created_at TEXT NOT NULL,
  created_by TEXT NOT NULL REFERENCES users(id),
  UNIQUE(student_id,class_id,month));
CREATE TABLE fee_payments(
  id TEXT PRIMARY KEY,
  charge_id TEXT NOT NULL REFERENCES fee_charges(id),
  request_id TEXT NOT NULL UNIQUE,
  request_payload TEXT NOT NULL,
  amount_minor INTEGER NOT NULL CHECK(amount_minor>0),
  method TEXT NOT NULL CHECK(method IN ('cash','bank','other')),
  reference TEXT NOT NULL,
  received_on TEXT NOT NULL,
  created_at TEXT NOT NULL,
  created_by TEXT NOT NULL REFERENCES users(id),
  receipt_number TEXT NOT NULL UNIQUE,
  receipt_json TEXT NOT NULL,
  voided INTEGER NOT NULL DEFAULT 0 CHECK(voided IN (0,1)));
CREATE TABLE fee_audit(
  id TEXT PRIMARY KEY,
  charge_id TEXT NOT NULL REFERENCES fee_charges(id),
  payment_id TEXT REFERENCES fee_payments(id),
  action TEXT NOT NULL,
  reason TEXT NOT NULL,
  before_json TEXT NOT NULL,
  after_json TEXT NOT NULL,
  created_at TEXT NOT NULL,
  created_by TEXT NOT NULL REFERENCES users(id));
CREATE INDEX fee_payments_charge ON fee_payments(charge_id);
CREATE INDEX fee_charges_month ON fee_charges(class_id,month);
)sql";

// CHECK(id=1) limits billing_settings to one row. The partial index on billing_periods allows one
// open period per student and class beside several closed ones. fee_rates needs two partial
// indexes because SQLite treats NULLs in a unique index as distinct: one index over class, student
// and month would accept the same class-wide rate (student_id NULL) twice. Months are compared as
// text, which follows the calendar only while they are written as YYYY-MM.
constexpr std::string_view kMigration4 = R"sql(
CREATE TABLE billing_settings(
  id INTEGER PRIMARY KEY CHECK(id=1),
  start_month TEXT NOT NULL,
  time_zone TEXT NOT NULL);
CREATE TABLE billing_periods(
  id TEXT PRIMARY KEY,
  student_id TEXT NOT NULL REFERENCES students(id),
  class_id TEXT NOT NULL REFERENCES classes(id),
  start_month TEXT NOT NULL,
  end_month TEXT CHECK(end_month IS NULL OR end_month>=start_month));
CREATE UNIQUE INDEX billing_open_period ON billing_periods(student_id,class_id) WHERE end_month IS NULL;
CREATE TABLE fee_rates(
  id TEXT PRIMARY KEY,
  class_id TEXT NOT NULL REFERENCES classes(id),
  student_id TEXT REFERENCES students(id),
  effective_month TEXT NOT NULL,
  amount_minor INTEGER CHECK(amount_minor IS NULL OR amount_minor BETWEEN 0 AND 1000000000000),
  currency TEXT);
CREATE UNIQUE INDEX fee_class_rate ON fee_rates(class_id,effective_month) WHERE student_id IS NULL;
CREATE UNIQUE INDEX fee_student_rate ON fee_rates(class_id,student_id,effective_month) WHERE student_id IS NOT NULL;
CREATE TABLE fee_rate_audit(
  id TEXT PRIMARY KEY,
  class_id TEXT NOT NULL REFERENCES classes(id),
  student_id TEXT REFERENCES students(id),
  effective_month TEXT NOT NULL,
  reason TEXT NOT NULL,
  before_json TEXT NOT NULL,
  after_json TEXT NOT NULL,
  created_at TEXT NOT NULL,
  created_by TEXT NOT NULL REFERENCES users(id));
)sql";

// Existing charges get NULL in both columns. NULL passes the concession check, since a CHECK fails
// only when its expression is false and NULL IN (...) is NULL.
constexpr std::string_view kMigration5 = R"sql(
ALTER TABLE fee_charges ADD COLUMN original_amount_minor INTEGER;
ALTER TABLE fee_charges ADD COLUMN concession TEXT CHECK(concession IN ('half','free'));
)sql";

// Derives the new column from concession: 'half' becomes 5000, 'free' 10000, and NULL matches no
// WHEN and falls to 0. The concession column stays in place, so both are present afterwards.
constexpr std::string_view kMigration6 = R"sql(
ALTER TABLE fee_charges ADD COLUMN discount_basis_points INTEGER NOT NULL DEFAULT 0 CHECK(discount_basis_points BETWEEN 0 AND 10000);
UPDATE fee_charges SET discount_basis_points=CASE concession WHEN 'half' THEN 5000 WHEN 'free' THEN 10000 ELSE 0 END;
)sql";

// An exam stores the subject's and teacher's names beside their ids, so renaming either in its own
// table does not alter the exam row. The last CHECK of exam_results ties mark and status together:
// 'scored' needs a mark, which may be 0, and the other statuses need NULL, so a zero mark cannot
// be confused with an absence.
constexpr std::string_view kMigration7 = R"sql(
CREATE TABLE exams(
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  class_id TEXT NOT NULL REFERENCES classes(id),
  subject_id TEXT NOT NULL REFERENCES subjects(id),
  subject_name TEXT NOT NULL,
  teacher_id TEXT NOT NULL REFERENCES teachers(id),
  teacher_name TEXT NOT NULL,
  exam_date TEXT NOT NULL,
  academic_year TEXT NOT NULL,
  max_mark_units INTEGER NOT NULL CHECK(max_mark_units>0),
  description TEXT NOT NULL,
  state TEXT NOT NULL CHECK(state IN ('draft','published')),
  archived INTEGER NOT NULL CHECK(archived IN (0,1)),
  revision INTEGER NOT NULL,
  structure_locked INTEGER NOT NULL DEFAULT 0 CHECK(structure_locked IN (0,1)));
CREATE TABLE exam_results(
  exam_id TEXT NOT NULL REFERENCES exams(id),
  student_id TEXT NOT NULL REFERENCES students(id),
  status TEXT NOT NULL CHECK(status IN ('scored','absent','exempt','not_entered')),
  mark_units INTEGER CHECK(mark_units>=0),
  PRIMARY KEY(exam_id,student_id),
  CHECK((status='scored' AND mark_units IS NOT NULL) OR (status!='scored' AND mark_units IS NULL)));
CREATE TABLE exam_audit(
  id TEXT PRIMARY KEY,
  exam_id TEXT NOT NULL REFERENCES exams(id),
  actor_id TEXT NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL,
  reason TEXT NOT NULL,
  before_json TEXT NOT NULL,
  after_json TEXT NOT NULL);
CREATE INDEX exam_filters ON exams(academic_year,class_id,exam_date);
)sql";

// Existing classes become 'physical' and their schedule rows get no hall. With foreign keys on,
// SQLite accepts an added REFERENCES column only if its default is NULL, so hall_id cannot be made
// NOT NULL here. NOCASE folds ASCII letters only, so hall names that differ in the case of an
// accented letter still count as different.
constexpr std::string_view kMigration8 = R"sql(
CREATE TABLE halls(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE,
  location TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  time_zone TEXT NOT NULL,
  active INTEGER NOT NULL DEFAULT 1 CHECK(active IN (0,1)));
ALTER TABLE classes ADD COLUMN class_type TEXT NOT NULL DEFAULT 'physical' CHECK(class_type IN ('physical','online'));
ALTER TABLE classes ADD COLUMN meeting_url TEXT NOT NULL DEFAULT '';
ALTER TABLE class_schedules ADD COLUMN hall_id TEXT REFERENCES halls(id);
CREATE INDEX hall_schedule ON class_schedules(hall_id,weekday,start_time,end_time);
)sql";

// actor_id must name an existing user, but class_id carries no REFERENCES, so an entry can hold
// the id of a class that is not in classes.
constexpr std::string_view kMigration9 = R"sql(
CREATE TABLE security_audit(
  id TEXT PRIMARY KEY,
  actor_id TEXT NOT NULL REFERENCES users(id),
  action TEXT NOT NULL,
  class_id TEXT NOT NULL,
  created_at TEXT NOT NULL);
)sql";

// File contents live inside the database, so the copy made before a later migration includes them.
// Students, teachers and qualifications all point into the same attachments table, which matters
// when a row there is to be deleted: with foreign keys on, one still referenced is refused.
constexpr std::string_view kMigration10 = R"sql(
CREATE TABLE attachments(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  mime TEXT NOT NULL,
  content BLOB NOT NULL,
  thumbnail BLOB,
  created_at TEXT NOT NULL);
ALTER TABLE students ADD COLUMN photo_id TEXT REFERENCES attachments(id);
ALTER TABLE teachers ADD COLUMN photo_id TEXT REFERENCES attachments(id);
CREATE TABLE teacher_qualifications(
  id TEXT PRIMARY KEY,
  teacher_id TEXT NOT NULL REFERENCES teachers(id),
  title TEXT NOT NULL,
  institution TEXT NOT NULL,
  completion_year INTEGER,
  notes TEXT NOT NULL,
  proof_id TEXT REFERENCES attachments(id));
)sql";

// Each version is a row of its own, and the primary key refuses a second document under the same
// number. A template without a logo has logo_id NULL.
constexpr std::string_view kMigration11 = R"sql(
CREATE TABLE receipt_templates(
  version INTEGER PRIMARY KEY,
  document TEXT NOT NULL,
  logo_id TEXT REFERENCES attachments(id));
)sql";

// Position 0 holds migration 1, so the order here is the numbering. The array is as long as
// kSchemaVersion: too many scripts fail to compile, while too few leave an empty entry, which
// apply_migration reports as an unknown migration.
constexpr std::array<std::string_view, kSchemaVersion> kMigrations = {
    kMigration1, kMigration2, kMigration3, kMigration4,  kMigration5, kMigration6,
    kMigration7, kMigration8, kMigration9, kMigration10, kMigration11};

// "%Y-%m" of the current date in `zone`.
std::string current_month_in(const date::time_zone* zone, const Clock& clock) {
  const auto now = std::chrono::floor<std::chrono::seconds>(clock.now());
  // The month is taken from the local date, not the UTC one: 23:30 UTC on 31 January is already 1
  // February in a zone two hours ahead, and gives month 02.
  const auto local = date::make_zoned(zone, now).get_local_time();
  const date::year_month_day day{std::chrono::floor<date::days>(local)};
  char text[16];
  // The zero padding lets SQL compare months as text: "2024-09" sorts before "2024-10", whereas
  // "2024-9" would sort after it.
  std::snprintf(text, sizeof text, "%04d-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()));
  return text;
}

}  // namespace

// Gives an empty view for a number outside 1 to kSchemaVersion; the range is tested first because
// the subtraction below would otherwise index outside the array.
std::string_view migration_script(int version) {
  if (version < 1 || version > kSchemaVersion) return {};
  return kMigrations[static_cast<std::size_t>(version - 1)];
}

namespace {

// The tables the fixed scripts create, each with the columns those scripts give it.
struct FixedTable {
  std::string_view name;
  // Seven is the length of the longest list, that of users; shorter lists are filled up with empty
  // views, which has_columns skips.
  std::array<std::string_view, 7> columns;
};
// Has to follow the CREATE statements of the fixed scripts. Columns added by numbered migrations
// do not belong here: a file stopped part-way through the fixed scripts lacks them and would be
// refused as another program's.
constexpr std::array<FixedTable, 8> kFixedTables = {{
    {"students", {"id", "name", "phone", "card_code", "created_at"}},
    {"classes", {"id", "name", "schedule", "created_at"}},
    {"enrollments", {"student_id", "class_id"}},
    {"attendance", {"id", "student_id", "class_id", "session_date", "checked_in_at"}},
    {"users", {"id", "name", "email", "password_salt", "password_hash", "role", "created_at"}},
    {"settings", {"key", "value"}},
    {"google_identities", {"subject", "user_id"}},
    {"academic_migrations", {"version"}},
}};

// Gives null for a name the fixed scripts do not create. The pointer leads into the constant table
// above, so it stays valid for the life of the program.
const FixedTable* fixed_table(std::string_view name) {
  for (const FixedTable& table : kFixedTables) {
    if (table.name == name) return &table;
  }
  return nullptr;
}

[[nodiscard]] std::expected<bool, DbError> has_columns(sqlite3* db, const FixedTable& table) {
  auto rows = query_rows_raw(db, "SELECT name FROM pragma_table_info(?)", {std::string(table.name)});
  if (!rows) return std::unexpected(rows.error());
  for (std::string_view column : table.columns) {
    if (column.empty()) continue;
    bool present = false;
    for (const Json& row : *rows) {
      if (row["name"].is_string() && row["name"].get_ref<const std::string&>() == column) present = true;
    }
    if (!present) return false;
  }
  return true;
}

// Whether a file without a recorded version is one of ours: empty, or left part-way through the
// fixed scripts, or an older installation's file (its four base tables, with anything beside
// them, as the import accepts). A table of ours missing the columns we gave it was made by
// someone else.
[[nodiscard]] std::expected<bool, DbError> unversioned_file_is_ours(sqlite3* db, const std::vector<std::string>& tables) {
  // Stays true only if all four base tables are present, whatever else the file holds.
  bool older_installation = true;
  for (std::string_view base : {"users", "students", "classes", "settings"}) {
    if (std::find(tables.begin(), tables.end(), base) == tables.end()) older_installation = false;
  }
  for (const std::string& name : tables) {
    const FixedTable* fixed = fixed_table(name);
    if (fixed == nullptr) {
      // A table unknown to the fixed scripts is tolerated only beside the four base tables. Tables
      // students and notes give false; users, students, classes, settings and notes pass if the
      // known ones have their columns. An empty list skips the loop and counts as ours.
      if (!older_installation) return false;
      continue;
    }
    auto shaped = has_columns(db, *fixed);
    if (!shaped) return std::unexpected(shaped.error());
    if (!*shaped) return false;
  }
  return true;
}

// Everything here only reads: a file refused at start-up keeps every byte, its journal mode
// included.
[[nodiscard]] std::expected<void, std::string> refuse_unusable_file(sqlite3* db, const std::filesystem::path& path) {
  // The engine (SQLite) falls back to reading alone when the file cannot be opened for writing (a
  // read-only disk, an immutable file, no permission); every later save would fail.
  if (sqlite3_db_readonly(db, "main") == 1) {
    const std::string start = "The database file cannot be written: " + path.string() + ". ";
    if (marked_immutable(path)) {
      return std::unexpected(start + "It is marked unchangeable (immutable). Have that mark removed (chattr -i) and "
                                     "start again.");
    }
    // errno has a meaning only after access has failed, so it is read second. EROFS separates a
    // read-only disk from missing permission, which gets the general advice below.
    if (::access(path.c_str(), W_OK) != 0 && errno == EROFS) {
      const std::string folder = path.parent_path().string();
      return std::unexpected(start + "The disk holding " + folder + " is read-only, as a failing disk turns itself. Copy " +
                             folder + " to another disk and have this one checked, or make the disk writable again, "
                             "and start again.");
    }
    return std::unexpected(start + "Make it writable, or move the data folder to a disk that can be written, and start "
                                   "again.");
  }
  // In LIKE a bare underscore matches any one character, so it is escaped: sqlite_sequence is left
  // out, but a table called sqlites is still seen. The doubled backslashes reach SQLite as single
  // ones.
  auto rows = query_rows_raw(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
  if (!rows) return std::unexpected(db_error_message(rows.error()));
  std::vector<std::string> tables;
  for (const Json& row : *rows) {
    if (row["name"].is_string()) tables.push_back(row["name"].get<std::string>());
  }
  // The version can be read only if its table exists; querying it in a new file would be an error.
  // A recorded version above 0 settles the matter without looking at columns, while an empty
  // register, as left by a start that stopped before its migrations committed, goes on to the
  // check of the tables.
  if (std::find(tables.begin(), tables.end(), "academic_migrations") != tables.end()) {
    auto version = schema_version(db);
    if (!version) return std::unexpected(version.error().message);
    if (*version > kSchemaVersion) return std::unexpected(std::string(kNewerDatabase));
    if (*version > 0) return {};
  }
  auto ours = unversioned_file_is_ours(db, tables);
  if (!ours) return std::unexpected(db_error_message(ours.error()));
  if (!*ours) {
    return std::unexpected("The database file holds another program's data and was left untouched: " + path.string() +
                           ". Move it out of the data folder to start with a new database.");
  }
  return {};
}

}  // namespace

// Gives a connection whose fixed tables exist but whose numbered migrations may still be
// outstanding. On an early return the handle in `connection` closes the database.
std::expected<SqliteHandle, std::string> open_database(const std::filesystem::path& path) {
  auto connection = open_connection(path);
  if (!connection) return std::unexpected(db_error_message(connection.error()));
  sqlite3* db = connection->get();
  // Must precede kBaseScript, whose journal_mode=WAL already changes the file's header.
  if (auto usable = refuse_unusable_file(db, path); !usable) return std::unexpected(usable.error());
  if (auto done = execute_script(db, kBaseScript); !done) return std::unexpected(db_error_message(done.error()));
  if (auto done = execute_script(db, kIdentityScript); !done) return std::unexpected(db_error_message(done.error()));
  if (auto done = execute_script(db, kRegisterScript); !done) return std::unexpected(done.error().message);
  return std::move(*connection);
}

// MAX over an empty table is NULL, which COALESCE turns into 0. The table must exist, so a caller
// runs the fixed scripts first or looks for it, as refuse_unusable_file does.
std::expected<int, DbError> schema_version(sqlite3* db) {
  auto rows = query_rows_raw(db, "SELECT COALESCE(MAX(version),0) AS version FROM academic_migrations");
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty() || !rows->back()["version"].is_number_integer()) {
    return std::unexpected(DbError{SQLITE_ERROR, "schema version is not an integer"});
  }
  // Read as 64 bits and limited before it is narrowed, because a stored 5000000000 does not fit an
  // int and could come out as a small, acceptable version. A negative number counts as 0.
  const auto version = rows->back()["version"].get<std::int64_t>();
  // Anything past the known versions only has to compare as newer.
  return version > kSchemaVersion ? kSchemaVersion + 1 : static_cast<int>(version < 0 ? 0 : version);
}

// The wording that the original is retained relies on migrate_schema, whose transaction is rolled
// back when this error is returned.
std::string migration_failed_message(int version, const DbError& error) {
  return "Migration " + std::to_string(version) + " failed; original database retained: " + error.message;
}

// The part of migration 4 that plain SQL cannot do, since it depends on the clock and the time
// zone. It runs after the script has created the billing tables and inside the caller's
// transaction, so an error after the first insert leaves nothing behind once that is rolled back.
std::expected<void, std::string> migrate_billing_data(sqlite3* db, const Clock& clock) {
  auto rows = query_rows_raw(db, "SELECT value FROM settings WHERE key='time_zone'");
  if (!rows) return std::unexpected(rows.error().message);
  // No setting, or "system", means the computer's own zone; any other value is taken as a name.
  std::string zone_name;
  if (rows->empty()) {
    zone_name = system_time_zone_name().value_or("UTC");
  } else if (const Json& value = rows->back()["value"]; value.is_string()) {
    zone_name = value.get<std::string>();
    if (zone_name == "system") zone_name = system_time_zone_name().value_or("UTC");
  }

  // Looked up before anything is inserted; an unknown zone name stops the whole upgrade rather
  // than starting billing in a guessed month.
  const date::time_zone* zone = known_zone(zone_name);
  if (zone == nullptr) return std::unexpected(std::string("Invalid billing timezone."));
  const std::string start_month = current_month_in(zone, clock);

  // The resolved name is stored, not the word "system", so moving the computer to another zone
  // later does not by itself change the billing zone.
  if (auto done = execute(db, "INSERT INTO billing_settings VALUES(1,?,?)", {start_month, zone_name}); !done) {
    return std::unexpected(done.error().message);
  }
  // Two-argument MAX picks the later text, so no period starts before billing does. With start
  // month 2024-05, an active enrollment from 2023-09 gets a period from 2024-05 with no end; one
  // ended in 2024-05 gets 2024-05 to 2024-05; one ended in 2024-03 is left out. An empty
  // enrolled_at, the default of migration 1, sorts lowest and also gives the start month. An
  // inactive row without ended_at compares as NULL and is skipped.
  if (auto done = execute(db,
                          "INSERT INTO billing_periods SELECT lower(hex(randomblob(16))),student_id,class_id,"
                          "MAX(substr(enrolled_at,1,7),?),CASE WHEN active=1 THEN NULL ELSE substr(ended_at,1,7) END "
                          "FROM enrollments WHERE active=1 OR substr(ended_at,1,7)>=?",
                          {start_month, start_month});
      !done) {
    return std::unexpected(done.error().message);
  }
  // Gives each class a class-wide rate (student_id NULL) from the start month. Classes without a
  // fee get a row too, with a NULL amount, which the CHECK of fee_rates permits.
  if (auto done = execute(db,
                          "INSERT INTO fee_rates SELECT lower(hex(randomblob(16))),id,NULL,?,fee_minor,fee_currency "
                          "FROM classes",
                          {start_month});
      !done) {
    return std::unexpected(done.error().message);
  }
  return {};
}

// Runs one migration: script, data step, then its number. It opens no transaction itself, so the
// caller must hold one, or a failure part-way would leave altered tables with no number recorded
// and the next try would fail on columns that already exist.
std::expected<void, std::string> apply_migration(sqlite3* db, int version, const Clock& clock) {
  const std::string_view script = migration_script(version);
  if (script.empty()) return std::unexpected(migration_failed_message(version, DbError{SQLITE_ERROR, "unknown migration"}));
  if (auto done = execute_script(db, script); !done) return std::unexpected(migration_failed_message(version, done.error()));
  // Has to run before the migrations that follow and after 1 and 3, which add the enrollment dates
  // and class fees it reads.
  if (version == 4) {
    if (auto done = migrate_billing_data(db, clock); !done) return std::unexpected(done.error());
  }
  if (auto done = execute(db, "INSERT INTO academic_migrations(version) VALUES(?)", {std::int64_t{version}}); !done) {
    return std::unexpected(done.error().message);
  }
  return {};
}

// Brings an opened database from its recorded version to kSchemaVersion. A file at version 3, for
// example, is copied under a name with before-academic-v4, then gets migration 4 and those after
// it in one commit.
std::expected<void, std::string> migrate_schema(sqlite3* db, const std::filesystem::path& database_path,
                                                const Clock& clock) {
  auto current = schema_version(db);
  if (!current) return std::unexpected(current.error().message);
  if (*current > kSchemaVersion) return std::unexpected(std::string(kNewerDatabase));
  // An up-to-date file leaves here, so an ordinary start makes no copy and opens no transaction.
  if (*current == kSchemaVersion) return {};

  // The number is that of the first migration about to run. The new UUID gives each attempt a name
  // of its own, so a repeated try does not collide with an earlier copy.
  const std::filesystem::path copy_path = replace_database_extension(
      database_path, "before-academic-v" + std::to_string(*current + 1) + "-" + new_uuid_v4() + ".sqlite");
  // Made before the transaction begins, so the copy holds the state before the upgrade, and a
  // failed copy stops it with the tables still unchanged.
  if (auto copied = online_copy(db, copy_path); !copied) {
    return std::unexpected("Migration backup failed: " + copied.error().message);
  }

  // Every migration of this start commits together or not at all; the guard rolls back on any
  // failure, a failed COMMIT included.
  auto transaction = Transaction::begin(db, Transaction::Kind::Deferred);
  if (!transaction) return std::unexpected(transaction.error().message);
  // Strictly ascending, because later scripts alter or refer to tables that earlier ones create: 6
  // reads the concession column added by 5, and 8 extends class_schedules from 1.
  for (int version = *current + 1; version <= kSchemaVersion; ++version) {
    if (auto applied = apply_migration(db, version, clock); !applied) return std::unexpected(applied.error());
  }
  if (auto committed = transaction->commit(); !committed) return std::unexpected(committed.error().message);
  return {};
}

// Safe to repeat at each start through IF NOT EXISTS, but only after migrate_schema: teachers and
// subjects come from migration 1 and halls from migration 8. SQLite can use such an index for
// sorting only when the query names the same NOCASE collation; the trailing id gives equal names a
// fixed order.
std::expected<void, std::string> ensure_query_indexes(sqlite3* db) {
  // Not a numbered migration: an older program opening the file keeps its own version check, and
  // SQLite keeps these indexes up to date for it.
  static constexpr std::string_view kIndexes = R"sql(
CREATE INDEX IF NOT EXISTS students_by_name ON students(name COLLATE NOCASE,id);
CREATE INDEX IF NOT EXISTS students_by_status_name ON students(active,name COLLATE NOCASE,id);
CREATE INDEX IF NOT EXISTS teachers_by_name ON teachers(name COLLATE NOCASE,id);
CREATE INDEX IF NOT EXISTS teachers_by_status_name ON teachers(active,name COLLATE NOCASE,id);
CREATE INDEX IF NOT EXISTS subjects_by_name ON subjects(name COLLATE NOCASE,id);
CREATE INDEX IF NOT EXISTS classes_by_name ON classes(name COLLATE NOCASE,id);
CREATE INDEX IF NOT EXISTS halls_by_status_name ON halls(active,name COLLATE NOCASE,id);
)sql";
  if (auto done = execute_script(db, kIndexes); !done) return std::unexpected(db_error_message(done.error()));
  return {};
}

// Adds the user columns that no numbered migration creates. SQLite's ADD COLUMN has no IF NOT
// EXISTS and fails on a column already there, so the present columns are read first and only the
// missing ones added, which makes a repeated call harmless.
std::expected<void, std::string> upgrade_user_columns(sqlite3* db) {
  auto columns = query_rows(db, "PRAGMA table_info(users)");
  if (!columns) return std::unexpected(columns.error());
  struct Column {
    std::string_view name;
    std::string_view statement;
  };
  static constexpr std::array<Column, 4> kColumns = {{
      {"phone", "ALTER TABLE users ADD COLUMN phone TEXT NOT NULL DEFAULT ''"},
      {"picture", "ALTER TABLE users ADD COLUMN picture TEXT NOT NULL DEFAULT ''"},
      {"language", "ALTER TABLE users ADD COLUMN language TEXT NOT NULL DEFAULT 'default'"},
      {"number_locale", "ALTER TABLE users ADD COLUMN number_locale TEXT NOT NULL DEFAULT 'default'"},
  }};
  // Holds views of string literals in the static table, so nothing here has to own the text.
  std::vector<std::string_view> missing;
  for (const Column& column : kColumns) {
    bool present = false;
    for (const Json& row : *columns) {
      const auto name = row.find("name");
      if (name != row.end() && name->is_string() && name->get<std::string>() == column.name) present = true;
    }
    if (!present) missing.push_back(column.statement);
  }
  // Returns before a transaction is begun, so a start with nothing to add does not compete for the
  // write lock.
  if (missing.empty()) return {};

  // All four columns arrive together, so a refused one leaves the table as it was.
  auto transaction = Transaction::begin(db);
  if (!transaction) return std::unexpected(db_error_message(transaction.error()));
  for (std::string_view statement : missing) {
    if (auto done = execute(db, statement); !done) return std::unexpected(db_error_message(done.error()));
  }
  if (auto committed = transaction->commit(); !committed) return std::unexpected(db_error_message(committed.error()));
  return {};
}

}  // namespace quill
