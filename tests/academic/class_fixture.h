/*
 * Gives each test its own application state, set up by setup_application under a temporary folder,
 * and holds the repository lock from SetUp until TearDown. The helpers and the code under test
 * therefore work through the same locked Repository, reached by repo() and db(). SetUp has to run
 * first, because the row helpers write through that lock. The add_ helpers insert rows directly,
 * bypassing the application's own input checks, and return the new id for use in later rows or
 * JSON inputs. Time and the signed-in user are shared state that a test changes midway with
 * set_now and sign_in.
 */
#pragma once
// A real institute database in a temp folder with a pinned clock and a signed-in user, plus the
// plain-SQL rows (subjects, teachers, halls, students, enrolments) that classes and attendance
// stand on.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/sql.h"
#include "platform/uuid.h"
#include "setup.h"
#include "support/temp_dir.h"

namespace quill::testing {

using namespace std::chrono_literals;

// A UTC wall-clock instant.
inline std::chrono::system_clock::time_point utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                                                 int second = 0) {
  // Starts from midnight UTC of the date and adds the parts without a range check: utc(2026, 1,
  // 15, 6) is 06:00 on 15 January, and an hour of 24 would give the next day's midnight.
  return std::chrono::sys_days{std::chrono::year{year} / month / day} + std::chrono::hours(hour) +
         std::chrono::minutes(minute) + std::chrono::seconds(second);
}

class InstituteFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Created before setup so that the application and the fixture hold the same clock object;
    // set_now then moves the time the application sees.
    clock_ = std::make_shared<FixedClock>(utc(2026, 1, 15, 6));
    SetupOptions options;
    options.data_folder = temp_.path() / "data";
    options.clock = clock_;
    auto state = setup_application(options);
    ASSERT_TRUE(state.has_value()) << state.error();
    state_ = *state;
    auto lock = lock_repository(*state_);
    ASSERT_TRUE(lock.has_value());
    lock_.emplace(std::move(*lock));
    owner_id_ = add_user("Olive Owner", "owner");
    staff_id_ = add_user("Sam Staff", "staff");
    sign_in(owner_id_, "owner");
    // Billing months are decided in one fixed zone, whatever this computer's zone is.
    sql("UPDATE billing_settings SET time_zone='Asia/Colombo'");
  }

  void TearDown() override { lock_.reset(); }

  Repository& repo() { return **lock_; }
  sqlite3* db() { return repo().db(); }
  void set_now(std::chrono::system_clock::time_point at) { clock_->set(at); }

  // Replaces the whole session without a password or a lookup of the id, so the next call that
  // reads the session acts as this user.
  void sign_in(const std::string& id, const std::string& role) { repo().session = Json{{"id", id}, {"role", role}}; }
  void sign_in_as_staff() { sign_in(staff_id_, "staff"); }

  // A failed ASSERT here returns from this helper alone; the test is marked as failed but its body
  // carries on.
  void sql(std::string_view statement, const SqlParams& params = {}) {
    auto done = execute(db(), statement, params);
    ASSERT_TRUE(done.has_value()) << done.error().message << " in " << statement;
  }
  Rows rows(std::string_view statement, const SqlParams& params = {}) {
    auto found = query_rows(db(), statement, params);
    EXPECT_TRUE(found.has_value()) << found.error();
    return found.value_or(Rows{});
  }
  std::int64_t count(std::string_view table) {
    // SQL parameters cannot stand for a table name, so it is joined into the statement text.
    return rows("SELECT count(*) AS n FROM " + std::string(table)).front()["n"].get<std::int64_t>();
  }

  std::string add_user(const std::string& name, const std::string& role) {
    const std::string id = new_uuid_v4();
    // The email is built from the fresh id, so two users with the same name still get different
    // addresses.
    sql("INSERT INTO users(id,name,email,password_salt,password_hash,role,created_at) VALUES(?,?,?,'','',?,'')",
        {id, name, id + "@example.test", role});
    return id;
  }
  std::string add_subject(const std::string& name) {
    const std::string id = new_uuid_v4();
    sql("INSERT INTO subjects(id,name,created_at,updated_at) VALUES(?,?,'','')", {id, name});
    return id;
  }
  std::string add_teacher(const std::string& name, const std::vector<std::string>& subjects, bool active = true) {
    const std::string id = new_uuid_v4();
    sql("INSERT INTO teachers(id,name,email,phone,active,created_at,updated_at) VALUES(?,?,'','',?,'','')",
        {id, name, std::int64_t{active ? 1 : 0}});
    for (const auto& subject : subjects) {
      sql("INSERT INTO teacher_subjects(teacher_id,subject_id) VALUES(?,?)", {id, subject});
    }
    return id;
  }
  std::string add_hall(const std::string& name, const std::string& zone, bool active = true) {
    const std::string id = new_uuid_v4();
    // The zone is stored exactly as given, with no alias resolved, so pass the name the zone
    // database itself uses.
    sql("INSERT INTO halls(id,name,time_zone,active) VALUES(?,?,?,?)", {id, name, zone, std::int64_t{active ? 1 : 0}});
    return id;
  }
  std::string add_student(const std::string& name, const std::string& card_code, bool active = true) {
    const std::string id = new_uuid_v4();
    sql("INSERT INTO students(id,name,card_code,created_at,active) VALUES(?,?,?,'',?)",
        {id, name, card_code, std::int64_t{active ? 1 : 0}});
    return id;
  }
  void enrol(const std::string& student_id, const std::string& class_id) {
    sql("INSERT INTO enrollments(student_id,class_id,active,enrolled_at) VALUES(?,?,1,'')", {student_id, class_id});
  }

  static Json session(int weekday, const std::string& start, const std::string& end,
                      std::optional<std::string> hall = std::nullopt) {
    Json value{{"weekday", weekday}, {"startTime", start}, {"endTime", end}};
    // Without a hall the key is left out altogether, while an empty string is still sent as an
    // empty hallId.
    if (hall) value["hallId"] = *hall;
    return value;
  }

  // A physical class input that passes every check once `subject` and `teacher` exist.
  static Json class_input(const std::string& name, const std::string& subject, const std::string& teacher,
                          const std::string& zone, Json sessions) {
    return Json{{"name", name},
                {"subjectId", subject},
                {"instructorId", teacher},
                {"timeZone", zone},
                {"schedules", std::move(sessions)}};
  }

  // Members are destroyed in reverse order, so the folder object, declared first, outlives the
  // state that works inside it.
  testing::TempDir temp_;
  std::shared_ptr<FixedClock> clock_;
  std::shared_ptr<AppState> state_;
  // Optional because the lock can be taken only once state_ exists, and so that TearDown can
  // release it explicitly.
  std::optional<RepositoryLock> lock_;
  std::string owner_id_;
  std::string staff_id_;
};

}  // namespace quill::testing
