#include "support/router_fixture.h"

#include "db/sql.h"
#include "router.h"
#include "security/accounts.h"
#include "security/crypto.h"
#include "setup.h"

namespace quill::testing {
namespace {

// The tables every router operation may touch, in the shape a migrated database has.
constexpr const char* kSchema = R"sql(
PRAGMA foreign_keys=ON;
CREATE TABLE IF NOT EXISTS students(id TEXT PRIMARY KEY,name TEXT NOT NULL,phone TEXT NOT NULL DEFAULT '',card_code TEXT NOT NULL UNIQUE,created_at TEXT NOT NULL,email TEXT NOT NULL DEFAULT '',date_of_birth TEXT NOT NULL DEFAULT '',address TEXT NOT NULL DEFAULT '',guardian_name TEXT NOT NULL DEFAULT '',guardian_phone TEXT NOT NULL DEFAULT '',phone_country TEXT NOT NULL DEFAULT '',guardian_phone_country TEXT NOT NULL DEFAULT '',active INTEGER NOT NULL DEFAULT 1 CHECK(active IN (0,1)),updated_at TEXT NOT NULL DEFAULT '',photo_id TEXT REFERENCES attachments(id));
CREATE TABLE IF NOT EXISTS classes(id TEXT PRIMARY KEY,name TEXT NOT NULL,schedule TEXT NOT NULL DEFAULT '',created_at TEXT NOT NULL,description TEXT NOT NULL DEFAULT '',subject_id TEXT REFERENCES subjects(id),instructor_id TEXT REFERENCES teachers(id),time_zone TEXT,updated_at TEXT NOT NULL DEFAULT '',attendance_enabled INTEGER NOT NULL DEFAULT 0 CHECK(attendance_enabled IN (0,1)),opens_before INTEGER NOT NULL DEFAULT 15 CHECK(opens_before BETWEEN 0 AND 1440),closes_after INTEGER NOT NULL DEFAULT 30 CHECK(closes_after BETWEEN 0 AND 1440),fee_minor INTEGER CHECK(fee_minor IS NULL OR fee_minor BETWEEN 0 AND 1000000000000),fee_currency TEXT,class_type TEXT NOT NULL DEFAULT 'physical' CHECK(class_type IN ('physical','online')),meeting_url TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS enrollments(student_id TEXT NOT NULL REFERENCES students(id),class_id TEXT NOT NULL REFERENCES classes(id),active INTEGER NOT NULL DEFAULT 1 CHECK(active IN (0,1)),enrolled_at TEXT NOT NULL DEFAULT '',ended_at TEXT,PRIMARY KEY(student_id,class_id));
CREATE TABLE IF NOT EXISTS attendance(id TEXT PRIMARY KEY,student_id TEXT NOT NULL REFERENCES students(id),class_id TEXT NOT NULL REFERENCES classes(id),session_date TEXT NOT NULL,checked_in_at TEXT NOT NULL,UNIQUE(student_id,class_id,session_date));
CREATE TABLE IF NOT EXISTS users(id TEXT PRIMARY KEY,name TEXT NOT NULL,email TEXT NOT NULL UNIQUE,password_salt TEXT NOT NULL,password_hash TEXT NOT NULL,role TEXT NOT NULL CHECK(role IN ('owner','staff')),created_at TEXT NOT NULL,phone_country TEXT NOT NULL DEFAULT '',phone TEXT NOT NULL DEFAULT '',picture TEXT NOT NULL DEFAULT '',language TEXT NOT NULL DEFAULT 'default',number_locale TEXT NOT NULL DEFAULT 'default');
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY,value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS google_identities(subject TEXT PRIMARY KEY,user_id TEXT NOT NULL UNIQUE REFERENCES users(id));
CREATE TABLE IF NOT EXISTS academic_migrations(version INTEGER PRIMARY KEY);
CREATE TABLE IF NOT EXISTS subjects(id TEXT PRIMARY KEY,name TEXT NOT NULL UNIQUE COLLATE NOCASE,description TEXT NOT NULL DEFAULT '',created_at TEXT NOT NULL,updated_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS teachers(id TEXT PRIMARY KEY,name TEXT NOT NULL,email TEXT NOT NULL,phone TEXT NOT NULL,phone_country TEXT NOT NULL DEFAULT '',active INTEGER NOT NULL DEFAULT 1 CHECK(active IN (0,1)),created_at TEXT NOT NULL,updated_at TEXT NOT NULL,photo_id TEXT REFERENCES attachments(id));
CREATE TABLE IF NOT EXISTS teacher_subjects(teacher_id TEXT NOT NULL REFERENCES teachers(id),subject_id TEXT NOT NULL REFERENCES subjects(id),PRIMARY KEY(teacher_id,subject_id));
CREATE TABLE IF NOT EXISTS halls(id TEXT PRIMARY KEY,name TEXT NOT NULL UNIQUE COLLATE NOCASE,location TEXT NOT NULL DEFAULT '',description TEXT NOT NULL DEFAULT '',time_zone TEXT NOT NULL,active INTEGER NOT NULL DEFAULT 1 CHECK(active IN (0,1)));
CREATE TABLE IF NOT EXISTS class_schedules(class_id TEXT NOT NULL REFERENCES classes(id),weekday INTEGER NOT NULL CHECK(weekday BETWEEN 1 AND 7),start_time TEXT NOT NULL,end_time TEXT NOT NULL CHECK(end_time>start_time),hall_id TEXT REFERENCES halls(id),PRIMARY KEY(class_id,weekday));
CREATE TABLE IF NOT EXISTS fee_charges(id TEXT PRIMARY KEY,student_id TEXT NOT NULL REFERENCES students(id),class_id TEXT NOT NULL REFERENCES classes(id),month TEXT NOT NULL,amount_minor INTEGER NOT NULL CHECK(amount_minor BETWEEN 0 AND 1000000000000),currency TEXT NOT NULL,cancelled INTEGER NOT NULL DEFAULT 0 CHECK(cancelled IN (0,1)),created_at TEXT NOT NULL,created_by TEXT NOT NULL REFERENCES users(id),original_amount_minor INTEGER,concession TEXT CHECK(concession IN ('half','free')),discount_basis_points INTEGER NOT NULL DEFAULT 0 CHECK(discount_basis_points BETWEEN 0 AND 10000),UNIQUE(student_id,class_id,month));
CREATE TABLE IF NOT EXISTS fee_payments(id TEXT PRIMARY KEY,charge_id TEXT NOT NULL REFERENCES fee_charges(id),request_id TEXT NOT NULL UNIQUE,request_payload TEXT NOT NULL,amount_minor INTEGER NOT NULL CHECK(amount_minor>0),method TEXT NOT NULL CHECK(method IN ('cash','bank','other')),reference TEXT NOT NULL,received_on TEXT NOT NULL,created_at TEXT NOT NULL,created_by TEXT NOT NULL REFERENCES users(id),receipt_number TEXT NOT NULL UNIQUE,receipt_json TEXT NOT NULL,voided INTEGER NOT NULL DEFAULT 0 CHECK(voided IN (0,1)));
CREATE TABLE IF NOT EXISTS fee_audit(id TEXT PRIMARY KEY,charge_id TEXT NOT NULL REFERENCES fee_charges(id),payment_id TEXT REFERENCES fee_payments(id),action TEXT NOT NULL,reason TEXT NOT NULL,before_json TEXT NOT NULL,after_json TEXT NOT NULL,created_at TEXT NOT NULL,created_by TEXT NOT NULL REFERENCES users(id));
CREATE TABLE IF NOT EXISTS billing_settings(id INTEGER PRIMARY KEY CHECK(id=1),start_month TEXT NOT NULL,time_zone TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS billing_periods(id TEXT PRIMARY KEY,student_id TEXT NOT NULL REFERENCES students(id),class_id TEXT NOT NULL REFERENCES classes(id),start_month TEXT NOT NULL,end_month TEXT CHECK(end_month IS NULL OR end_month>=start_month));
CREATE TABLE IF NOT EXISTS fee_rates(id TEXT PRIMARY KEY,class_id TEXT NOT NULL REFERENCES classes(id),student_id TEXT REFERENCES students(id),effective_month TEXT NOT NULL,amount_minor INTEGER CHECK(amount_minor IS NULL OR amount_minor BETWEEN 0 AND 1000000000000),currency TEXT);
CREATE TABLE IF NOT EXISTS fee_rate_audit(id TEXT PRIMARY KEY,class_id TEXT NOT NULL REFERENCES classes(id),student_id TEXT REFERENCES students(id),effective_month TEXT NOT NULL,reason TEXT NOT NULL,before_json TEXT NOT NULL,after_json TEXT NOT NULL,created_at TEXT NOT NULL,created_by TEXT NOT NULL REFERENCES users(id));
CREATE TABLE IF NOT EXISTS exams(id TEXT PRIMARY KEY,title TEXT NOT NULL,class_id TEXT NOT NULL REFERENCES classes(id),subject_id TEXT NOT NULL REFERENCES subjects(id),subject_name TEXT NOT NULL,teacher_id TEXT NOT NULL REFERENCES teachers(id),teacher_name TEXT NOT NULL,exam_date TEXT NOT NULL,academic_year TEXT NOT NULL,max_mark_units INTEGER NOT NULL CHECK(max_mark_units>0),description TEXT NOT NULL,state TEXT NOT NULL CHECK(state IN ('draft','published')),archived INTEGER NOT NULL CHECK(archived IN (0,1)),revision INTEGER NOT NULL,structure_locked INTEGER NOT NULL DEFAULT 0 CHECK(structure_locked IN (0,1)));
CREATE TABLE IF NOT EXISTS exam_results(exam_id TEXT NOT NULL REFERENCES exams(id),student_id TEXT NOT NULL REFERENCES students(id),status TEXT NOT NULL CHECK(status IN ('scored','absent','exempt','not_entered')),mark_units INTEGER CHECK(mark_units>=0),PRIMARY KEY(exam_id,student_id),CHECK((status='scored' AND mark_units IS NOT NULL) OR (status!='scored' AND mark_units IS NULL)));
CREATE TABLE IF NOT EXISTS exam_audit(id TEXT PRIMARY KEY,exam_id TEXT NOT NULL REFERENCES exams(id),actor_id TEXT NOT NULL REFERENCES users(id),created_at TEXT NOT NULL,reason TEXT NOT NULL,before_json TEXT NOT NULL,after_json TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS security_audit(id TEXT PRIMARY KEY,actor_id TEXT NOT NULL REFERENCES users(id),action TEXT NOT NULL,class_id TEXT NOT NULL,created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS attachments(id TEXT PRIMARY KEY,name TEXT NOT NULL,mime TEXT NOT NULL,content BLOB NOT NULL,thumbnail BLOB,created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS teacher_qualifications(id TEXT PRIMARY KEY,teacher_id TEXT NOT NULL REFERENCES teachers(id),title TEXT NOT NULL,institution TEXT NOT NULL,completion_year INTEGER,notes TEXT NOT NULL,proof_id TEXT REFERENCES attachments(id));
CREATE TABLE IF NOT EXISTS receipt_templates(version INTEGER PRIMARY KEY,document TEXT NOT NULL,logo_id TEXT REFERENCES attachments(id));
)sql";

}  // namespace

RouterFixture::RouterFixture() { start(); }

void RouterFixture::start() {
  SetupOptions options;
  options.data_folder = dir_.path() / "data";
  options.clock = clock_;
  auto state = setup_application(options);
  if (!state) throw std::runtime_error("setup failed: " + state.error());
  state_ = *state;
  auto repository = lock_repository(*state_);
  if (!repository) throw std::runtime_error(repository.error());
  sqlite3* connection = (*repository)->db();
  if (auto created = execute_script(connection, kSchema); !created) throw std::runtime_error(created.error().message);
  if (auto journal = execute_script(connection, "PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000;"); !journal) {
    throw std::runtime_error(journal.error().message);
  }
  execute(connection, "INSERT OR IGNORE INTO settings(key,value) VALUES('installation_id','0f8e2d4c-5b6a-4d3e-9f10-1a2b3c4d5e6f')");
  if (auto restored = restore_remembered_user(**repository); !restored) throw std::runtime_error(restored.error());
}

void RouterFixture::restart() {
  state_.reset();
  start();
}

OpResult RouterFixture::call(const std::string& method, const Json& input) {
  auto repository = lock_repository(*state_);
  if (!repository) return error_result(repository.error());
  return dispatch_operation(**repository, method, input);
}

Json RouterFixture::ok(const std::string& method, const Json& input) {
  auto answer = call(method, input);
  EXPECT_TRUE(answer.has_value()) << method << " answered: " << (answer ? "" : answer.error());
  return answer ? *answer : Json();
}

std::string RouterFixture::refused(const std::string& method, const Json& input) {
  auto answer = call(method, input);
  EXPECT_FALSE(answer.has_value()) << method << " answered: " << (answer ? answer->dump() : "");
  return answer ? std::string() : answer.error();
}

Json RouterFixture::sign_up_owner(const std::string& email, const std::string& password) {
  return ok("signUp", {{"name", "Olivia Owner"}, {"email", email}, {"password", password}});
}

Json RouterFixture::add_staff(const std::string& email, const std::string& password) {
  // Accounts of other roles come from outside the page's operations; store one as they would.
  auto credentials = hash_new_password(password);
  auto id = random_uuid();
  EXPECT_TRUE(credentials && id);
  auto inserted = execute(db(),
                          "INSERT INTO users(id,name,email,password_salt,password_hash,role,created_at) "
                          "VALUES(?,?,?,?,?,'staff','2026-01-01T00:00:00+00:00')",
                          {*id, std::string("Sam Staff"), email, credentials->salt, credentials->hash});
  EXPECT_TRUE(inserted.has_value());
  return Json{{"id", *id}, {"email", email}};
}

Json RouterFixture::sign_in(const std::string& email, const std::string& password) {
  return ok("signIn", {{"email", email}, {"password", password}});
}

void RouterFixture::configure_pin(const std::string& pin, const std::string& password) {
  ok("configureAttendancePin", {{"password", password}, {"pin", pin}, {"confirmation", pin}});
}

sqlite3* RouterFixture::db() {
  auto repository = lock_repository(*state_);
  return (*repository)->db();
}

std::string RouterFixture::setting(const std::string& key) {
  auto rows = query_rows(db(), "SELECT value FROM settings WHERE key=?", {key});
  if (!rows || rows->empty()) return "<none>";
  return rows->back()["value"].get<std::string>();
}

long long RouterFixture::count(const std::string& table) {
  auto rows = query_rows(db(), "SELECT count(*) AS n FROM " + table);
  if (!rows || rows->empty()) return -1;
  return rows->back()["n"].get<long long>();
}

}  // namespace quill::testing
