// A day of attendance the way the page drives it, through the operation router and its gates:
// the owner sets up a hall, a class and its window, a student is enrolled, staff check the card
// in, and the day's list and the student's history show it.
#include <gtest/gtest.h>

#include "academic/records_fixture.h"

namespace quill::testing {
namespace {

class AttendanceFlow : public RecordsFixture {};

TEST_F(AttendanceFlow, FromTimetableToTheDaysList) {
  ASSERT_TRUE(execute(db(), "INSERT OR REPLACE INTO settings(key,value) VALUES('time_zone','Asia/Colombo')"));
  const std::string hall = ok("saveHall", {{"name", "Main Hall"}})["id"];
  const std::string maths = add_subject("Mathematics");
  const std::string teacher = add_teacher("Tara Teacher", {{"subjectIds", {maths}}});
  const Json saved = ok("addClass", {{"name", "Algebra"},
                                     {"subjectId", maths},
                                     {"instructorId", teacher},
                                     {"timeZone", "Asia/Colombo"},
                                     {"feeMinor", 150000},
                                     {"feeCurrency", "LKR"},
                                     {"schedules", {{{"weekday", 1}, {"startTime", "09:00"}, {"endTime", "10:00"},
                                                     {"hallId", hall}}}}});
  const std::string class_id = saved["id"];
  const std::string student = add_student("Stella Student", {{"classIds", {class_id}}});
  const std::string card = row("students", student)["card_code"];

  // The hall a class meets in cannot be closed.
  EXPECT_EQ(refused("setHallActive", {{"id", hall}, {"active", false}}),
            "HALL_IN_USE: Reassign or unassign this hall\u2019s sessions first.");

  // Monday 2026-01-05 08:50 in Colombo.
  set_now(utc(2026, 1, 5, 3, 20));
  EXPECT_EQ(ok("setAttendancePolicy", {{"classId", class_id}, {"enabled", true}, {"opensBefore", 15}, {"closesAfter", 30}}),
            (Json{{"closesAt", "2026-01-05T04:00:00+00:00"}, {"date", "2026-01-05"},
                  {"opensAt", "2026-01-05T03:15:00+00:00"}, {"state", "open"}}));
  configure_pin("246810");

  add_staff();
  sign_in("staff@example.com");
  EXPECT_EQ(refused("setAttendancePolicy", {{"classId", class_id}, {"enabled", false}, {"opensBefore", 15}, {"closesAfter", 30}}),
            "Only the owner can change institute settings.");
  EXPECT_EQ(ok("attendanceStatus", {{"classId", class_id}})["state"], "open");
  const Json checked = ok("checkIn", {{"classId", class_id}, {"cardCode", card}, {"pin", "246810"}});
  EXPECT_EQ(checked, (Json{{"duplicate", false}, {"sessionDate", "2026-01-05"}, {"studentId", student},
                           {"studentName", "Stella Student"}}));

  const Json day = ok("attendanceFor", "2026-01-05");
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(day[0]["class_name"], "Algebra");
  EXPECT_EQ(day[0]["student_name"], "Stella Student");
  EXPECT_EQ(ok("findStudentByCard", {{"code", card}})["id"], student);
  EXPECT_EQ(ok("studentAttendancePage", {{"studentId", student}})["total"], 1);
  EXPECT_EQ(ok("listClasses")[0]["schedules"][0]["hallId"], hall);
}

}  // namespace
}  // namespace quill::testing
