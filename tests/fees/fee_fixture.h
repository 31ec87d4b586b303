#pragma once
// A signed-in owner over a fresh database whose billing clock is fixed: billing zone Asia/Colombo,
// billing start 2026-01, and the test clock at 2026-03-04 (so the current billing month is
// 2026-03). Students, classes and enrolments are stored as the academic records would store them.
#include <gtest/gtest.h>

#include <string>

#include "db/sql.h"
#include "platform/uuid.h"
#include "router.h"
#include "support/router_fixture.h"

namespace quill::testing {

// A fee operation as the page sends it: through the operation router, which hands it to the
// academic router and on to the fee router.
inline OpResult route_fee_operation(Repository& repository, const std::string& name, const Json& input) {
  return dispatch_operation(repository, name, input);
}

class FeeFixture : public RouterFixture {
 protected:
  void SetUp() override {
    owner_ = sign_up_owner();
    exec("UPDATE billing_settings SET time_zone='Asia/Colombo',start_month='2026-01'");
  }

  // A fee operation through the routers, with the repository lock held.
  OpResult fee(const std::string& name, const Json& input = nullptr) {
    auto repository = lock_repository(*state_);
    if (!repository) return error_result(repository.error());
    return route_fee_operation(**repository, name, input);
  }
  Json fee_ok(const std::string& name, const Json& input = nullptr) {
    auto answer = fee(name, input);
    EXPECT_TRUE(answer.has_value()) << name << " answered: " << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  }
  std::string fee_refused(const std::string& name, const Json& input = nullptr) {
    auto answer = fee(name, input);
    EXPECT_FALSE(answer.has_value()) << name << " answered: " << (answer ? answer->dump() : "");
    return answer ? std::string() : answer.error();
  }

  // Runs a handler with the repository lock held, as the routers do.
  template <typename Handler>
  OpResult with_repository(Handler&& handler) {
    auto repository = lock_repository(*state_);
    if (!repository) return error_result(repository.error());
    return handler(**repository);
  }

  void exec(const std::string& sql, const SqlParams& params = {}) {
    auto done = execute(db(), sql, params);
    ASSERT_TRUE(done.has_value()) << sql << ": " << (done ? "" : done.error().message);
  }
  Json rows(const std::string& sql, const SqlParams& params = {}) {
    auto answer = query_rows(db(), sql, params);
    EXPECT_TRUE(answer.has_value()) << sql;
    Json array = Json::array();
    if (answer) {
      for (Json& row : *answer) array.push_back(std::move(row));
    }
    return array;
  }

  std::string add_student(const std::string& name, bool active = true) {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO students(id,name,card_code,created_at,active) VALUES(?,?,?,?,?)",
         {id, name, id.substr(0, 8) + id.substr(9, 4) + id.substr(14, 4) + id.substr(19, 4) + id.substr(24, 4),
          std::string("2026-01-01T00:00:00+00:00"), std::int64_t{active ? 1 : 0}});
    return id;
  }

  // A class with its default fee as a class rate from `from` (no rate row when `fee` < 0).
  std::string add_class(const std::string& name, std::int64_t fee, const std::string& currency = "LKR",
                        const std::string& from = "2026-01") {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO classes(id,name,created_at,fee_minor,fee_currency) VALUES(?,?,?,?,?)",
         {id, name, std::string("2026-01-01T00:00:00+00:00"), fee < 0 ? SqlValue(nullptr) : SqlValue(fee),
          currency.empty() ? SqlValue(nullptr) : SqlValue(currency)});
    if (fee >= 0) set_class_rate(id, from, fee, currency);
    return id;
  }
  void set_class_rate(const std::string& class_id, const std::string& month, std::optional<std::int64_t> fee,
                      const std::string& currency = "LKR") {
    exec("INSERT INTO fee_rates VALUES(?,?,NULL,?,?,?)",
         {new_uuid_v4(), class_id, month, fee ? SqlValue(*fee) : SqlValue(nullptr),
          currency.empty() ? SqlValue(nullptr) : SqlValue(currency)});
  }

  // An enrolment with its billing period from `from` (to `until` for an ended one).
  void enroll(const std::string& student_id, const std::string& class_id, const std::string& from = "2026-01",
              const std::optional<std::string>& until = std::nullopt) {
    exec("INSERT INTO enrollments(student_id,class_id,active,enrolled_at,ended_at) VALUES(?,?,?,?,?)",
         {student_id, class_id, std::int64_t{until ? 0 : 1}, from + "-01T00:00:00+00:00",
          until ? SqlValue(*until + "-28T00:00:00+00:00") : SqlValue(nullptr)});
    exec("INSERT INTO billing_periods VALUES(?,?,?,?,?)",
         {new_uuid_v4(), student_id, class_id, from, until ? SqlValue(*until) : SqlValue(nullptr)});
  }

  // Signs the owner out and a staff member in.
  void become_staff() {
    add_staff();
    sign_in("staff@example.com");
  }

  std::string charge_id(const std::string& student_id, const std::string& class_id, const std::string& month) {
    Json found =
        rows("SELECT id FROM fee_charges WHERE student_id=? AND class_id=? AND month=?", {student_id, class_id, month});
    return found.empty() ? std::string() : found[0]["id"].get<std::string>();
  }

  Json owner_;
};

// The scene the single-student fee cases start from: "Amaya" enrolled from 2026-03 in "Physics",
// whose monthly fee the case's fixture gives.
class EnrolledStudentFixture : public FeeFixture {
 protected:
  explicit EnrolledStudentFixture(std::int64_t monthly_fee) : monthly_fee_(monthly_fee) {}

  void SetUp() override {
    FeeFixture::SetUp();
    student_ = add_student("Amaya");
    class_ = add_class("Physics", monthly_fee_);
    enroll(student_, class_, "2026-03");
  }

  std::string student_;
  std::string class_;

 private:
  std::int64_t monthly_fee_;
};

}  // namespace quill::testing
