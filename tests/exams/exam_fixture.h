/*
 * Prepares the state that exam tests start from and gives them short ways to change and inspect
 * it. SetUp signs in an owner, after which classes, students and enrolments are written straight
 * to the tables, while exams go through the router and so meet its checks. Changes to an exam
 * depend on its revision: a test passes the latest reply to change(), sends the result and keeps
 * the new reply for the next step. The reading helpers query the tables directly, so they show
 * what was stored even when an operation was refused.
 */
#pragma once
// The real operation router over a migrated database with a signed-in owner, and plain-SQL
// helpers for the classes, students and enrolments that the exam operations read.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "db/sql.h"
#include "exams/router.h"
#include "platform/uuid.h"
#include "support/router_fixture.h"

namespace quill::testing {

class ExamFixture : public RouterFixture {
 protected:
  // The owner's id is kept so that tests can compare it with the actor of audit rows and build
  // sessions of their own. A derived fixture that overrides SetUp must call this one.
  void SetUp() override {
    const Json owner = sign_up_owner();
    owner_id_ = owner["id"].get<std::string>();
  }

  // The session as the router sees it; none is signed out.
  void set_session(std::optional<Json> session) {
    auto repository = lock_repository(*state_);
    ASSERT_TRUE(repository.has_value());
    (*repository)->session = std::move(session);
  }

  // Moves the pinned clock on, so that audit rows get distinct, ordered times.
  void tick(std::chrono::milliseconds step = std::chrono::milliseconds{1500}) { clock_->advance(step); }

  // The exam router itself, past the operation router's gates.
  OpResult call_exam_router(const std::string& method, const Json& input) {
    auto repository = lock_repository(*state_);
    if (!repository) return error_result(repository.error());
    return dispatch_exams(**repository, method, input);
  }

  std::string err(const std::string& method, const Json& input) { return refused(method, input); }

  void sql(std::string_view text, const SqlParams& params = {}) {
    // A failed ASSERT leaves only this helper. The calling test is marked as failed but runs on.
    auto done = execute(db(), text, params);
    ASSERT_TRUE(done.has_value()) << done.error().message;
  }

  Rows rows(std::string_view text, const SqlParams& params = {}) {
    auto result = query_rows(db(), text, params);
    EXPECT_TRUE(result.has_value()) << result.error();
    // A failed query is reported and then answered with no rows, because a function that returns a
    // value cannot use ASSERT.
    return result.value_or(Rows{});
  }

  // Returns -1 when there is no row, which cannot be mistaken for a count of 0. The query should
  // select a single integer column, since only the first member of the first row is read.
  std::int64_t count_of(std::string_view text, const SqlParams& params = {}) {
    Rows found = rows(text, params);
    return found.empty() ? -1 : found[0].begin()->get<std::int64_t>();
  }

  std::string add_subject(const std::string& name) {
    const std::string id = new_uuid_v4();
    sql("INSERT INTO subjects(id,name,created_at,updated_at) VALUES(?,?,'','')", {id, name});
    return id;
  }

  std::string add_teacher(const std::string& name) {
    const std::string id = new_uuid_v4();
    sql("INSERT INTO teachers(id,name,email,phone,created_at,updated_at) VALUES(?,?,'','','','')", {id, name});
    return id;
  }

  // A missing subject or teacher is stored as SQL NULL, which makes a class whose setup is
  // incomplete.
  std::string add_class(const std::string& name, const std::optional<std::string>& subject_id,
                        const std::optional<std::string>& teacher_id) {
    const std::string id = new_uuid_v4();
    sql("INSERT INTO classes(id,name,created_at,subject_id,instructor_id) VALUES(?,?,'',?,?)",
        {id, name, subject_id ? SqlValue(*subject_id) : SqlValue(nullptr),
         teacher_id ? SqlValue(*teacher_id) : SqlValue(nullptr)});
    return id;
  }

  // A class with a subject and an instructor of its own.
  std::string add_ready_class(const std::string& name) {
    return add_class(name, add_subject(name + " subject"), add_teacher(name + " teacher"));
  }

  std::string add_student(const std::string& name) {
    const std::string id = new_uuid_v4();
    // The student's id doubles as the card code, so no two students share one.
    sql("INSERT INTO students(id,name,card_code,created_at) VALUES(?,?,?,'')", {id, name, id});
    return id;
  }

  void enroll(const std::string& student_id, const std::string& class_id, bool active = true) {
    sql("INSERT INTO enrollments(student_id,class_id,active) VALUES(?,?,?)",
        {student_id, class_id, std::int64_t{active ? 1 : 0}});
  }

  std::string add_enrolled_student(const std::string& name, const std::string& class_id) {
    std::string id = add_student(name);
    enroll(id, class_id);
    return id;
  }

  Json exam_input(const std::string& class_id, const std::string& title = "Term test") {
    return Json{{"title", title},
                {"examDate", "2025-05-20"},
                {"academicYear", "2025"},
                {"maxMarkUnits", 10000},
                {"classId", class_id}};
  }

  // Moves the clock before saving, so each exam made this way has a later audit time than the one
  // before.
  Json save_new_exam(const std::string& class_id, const std::string& title = "Term test") {
    tick();
    return ok("saveExam", exam_input(class_id, title));
  }

  // Overwrites any id or revision in `extra` with those of the given exam, so a stale copy yields
  // a stale request. Tests of the conflict check rely on that.
  Json change(const Json& exam, Json extra = Json::object()) {
    extra["id"] = exam["id"];
    extra["revision"] = exam["revision"];
    return extra;
  }

  // Reads the row past the router; a missing exam gives a null value instead of a failure.
  Json stored_exam(const Json& exam) {
    Rows found = rows("SELECT * FROM exams WHERE id=?", {exam["id"].get<std::string>()});
    return found.empty() ? Json() : found[0];
  }

  std::int64_t audit_count(const Json& exam) {
    return count_of("SELECT COUNT(*) FROM exam_audit WHERE exam_id=?", {exam["id"].get<std::string>()});
  }

  std::string owner_id_;
};

}  // namespace quill::testing
