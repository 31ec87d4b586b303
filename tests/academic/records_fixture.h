/*
 * Sets up academic records for tests and reads back what was stored. Construction signs up the
 * owner and then fixes the billing zone and start month, so a test body begins with both in place.
 * Each add helper returns the new record's id for use in later calls, and the row readers query
 * the database directly, past the router. The clock and database handle come from the base class.
 */
#pragma once
// The router fixture with a signed-in owner and a few ways to arrange academic records: what the
// page would send, plus direct rows for the records whose operations live elsewhere (classes).
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <sodium.h>

#include <chrono>
#include <functional>
#include <string>

#include <date/date.h>

#include "db/sql.h"
#include "support/router_fixture.h"
#include "support/upload_fixtures.h"
#include "uploads/image_check.h"

namespace quill::testing {

inline std::chrono::system_clock::time_point utc(int year, unsigned month, unsigned day, int hour = 0,
                                                 int minute = 0) {
  return date::sys_days{date::year{year} / date::month{month} / date::day{day}} + std::chrono::hours(hour) +
         std::chrono::minutes(minute);
}

inline Json upload(const Bytes& file, const std::string& name = "file") {
  return Json{{"data", base64(file)}, {"name", name}};
}

class RecordsFixture : public RouterFixture {
 protected:
  RecordsFixture() {
    sign_up_owner();
    set_billing("UTC", "2026-01");
  }

  void set_now(std::chrono::system_clock::time_point at) { clock_->set_now(at); }

  // The one billing settings row, as the billing migration would have written it.
  void set_billing(const std::string& zone, const std::string& start_month) {
    // An UPDATE that matches no row still succeeds, so the count of 1 is what proves the row was
    // there.
    auto written = execute(db(), "UPDATE billing_settings SET time_zone=?,start_month=? WHERE id=1", {zone, start_month});
    ASSERT_TRUE(written.has_value());
    ASSERT_EQ(*written, 1);
  }

  std::string add_subject(const std::string& name) { return ok("addSubject", {{"name", name}})["id"]; }

  std::string add_student(const std::string& name, Json extra = Json::object()) {
    // `extra` is a copy, and `name` replaces any name already in it.
    extra["name"] = name;
    return ok("addStudent", extra)["id"];
  }

  std::string add_teacher(const std::string& name, Json extra = Json::object()) {
    extra["name"] = name;
    // Defaults fill only absent members, so a test can send an empty or wrong value on purpose.
    // Teachers added without extras share one email and phone.
    if (!extra.contains("email")) extra["email"] = "teacher@example.com";
    if (!extra.contains("phone")) extra["phone"] = "+94771234567";
    if (!extra.contains("phoneCountry")) extra["phoneCountry"] = "LK";
    return ok("addTeacher", extra)["id"];
  }

  // Classes are saved by their own operations; a bare row is all these records need.
  std::string add_class(const std::string& name, const Json& subject_id = nullptr, const Json& instructor_id = nullptr) {
    // Static, so ids keep rising across the tests of one process.
    static int next = 0;
    const std::string id = "class-" + std::to_string(++next);
    auto inserted = execute(db(), "INSERT INTO classes(id,name,created_at,subject_id,instructor_id) VALUES(?,?,?,?,?)",
                            {id, name, std::string("2026-01-01T00:00:00+00:00"), sql_value(subject_id),
                             sql_value(instructor_id)});
    EXPECT_TRUE(inserted.has_value()) << (inserted ? "" : inserted.error().message);
    return id;
  }

  Json row(const std::string& table, const std::string& id) {
    // A table name cannot be a bound parameter, so it is joined into the text. A failed query and
    // a missing row both give null.
    auto rows = query_rows(db(), "SELECT * FROM " + table + " WHERE id=?", {id});
    if (!rows || rows->empty()) return nullptr;
    return rows->front();
  }

  Json rows(const std::string& sql, const SqlParams& params = {}) {
    auto found = query_rows(db(), sql, params);
    EXPECT_TRUE(found.has_value()) << (found ? "" : found.error());
    return found ? Json(*found) : Json::array();
  }

 private:
  static SqlValue sql_value(const Json& value) {
    // Anything but a string, numbers included, becomes SQL NULL.
    if (value.is_string()) return value.get<std::string>();
    return nullptr;
  }
};

}  // namespace quill::testing
