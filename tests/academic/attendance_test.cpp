// Attendance against a real database with a pinned clock: the policy, window edges in zones
// ahead of and behind UTC (with daylight-saving gaps and repeats), typed and camera check-in with
// their error order, and the attendance history.
#include <gtest/gtest.h>
#include <sodium.h>
#include <vips/vips8>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <fstream>
#include <iterator>

#include "academic/attendance.h"
#include "academic/attendance_security.h"
#include "academic/frame_reader.h"
#include "academic/class_fixture.h"
#include "academic/classes.h"
#include "db/settings.h"
#include "router.h"
#include "security/crypto.h"
#include "support/bridge_calls.h"
#include "uploads/image_fixtures.h"

namespace quill::testing {
namespace {

// Runs the attendance operations against a repository and compares their answers and exact error
// texts. Attendance prepares a subject, a teacher and classes with a window; CheckIn adds an
// enrolled student and a clock inside that window; History writes attendance rows by hand instead.
// The window tests pass the instant in, while typed and camera check-ins take the time from the
// fixture's clock, so set_now has to come before them. The camera tests draw a code into a grey
// picture, encode it as PNG and then, where the operation takes text, as base64.
constexpr const char* kCard = "0A1B2C3D4E5F60718293A4B5";
// Reaches the database as a salted hash through configure_pin, so a test that skips that helper
// runs with no PIN configured.
constexpr const char* kPin = "482913";

// Base for the policy, window and check-in tests. It leaves the clock alone: status takes its
// instant as an argument, and CheckIn sets the time itself.
class Attendance : public InstituteFixture {
 protected:
  // The base set-up runs first because adding a subject and a teacher needs its database. The
  // teacher is assigned to the subject, as enabling attendance is refused for an instructor who is
  // not.
  void SetUp() override {
    InstituteFixture::SetUp();
    maths_ = add_subject("Mathematics");
    teacher_ = add_teacher("Tara Teacher", {maths_});
  }

  // A class with the given sessions, attendance on with the given offsets.
  std::string open_class(const std::string& zone, Json sessions, std::int64_t opens_before = 15,
                         std::int64_t closes_after = 30, const std::string& name = "Algebra") {
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. The error text is evaluated only when the check fails, so error() is not called on
    // a success.
    auto saved = save_class(repo(), class_input(name, maths_, teacher_, zone, std::move(sessions)), false);
    EXPECT_TRUE(saved.has_value()) << saved.error();
    // Falls back to an empty id instead of dereferencing a failed result. The policy call below
    // then reports a failure of its own.
    const std::string id = saved.has_value() ? (*saved)["id"].get<std::string>() : std::string();
    // Saving the class and switching attendance on are separate operations, so a class needs both
    // calls before it has a window. Both offsets count from the session's start: 15 and 30 around
    // 09:00 give 08:45 to 09:30.
    auto policy = set_attendance_policy(
        repo(), Json{{"classId", id}, {"enabled", true}, {"opensBefore", opens_before}, {"closesAfter", closes_after}});
    EXPECT_TRUE(policy.has_value()) << policy.error();
    return id;
  }

  // Asks for the window at a given instant, so one class can be probed on both sides of an edge
  // without moving the clock. A refusal fails the test and yields a null Json; tests that expect a
  // refusal call attendance_status directly.
  Json status(const std::string& class_id, std::chrono::system_clock::time_point at) {
    auto answer = attendance_status(repo(), Json{{"classId", class_id}}, at);
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(Json());
  }

  // Stores the hash and the salt it was made with, both as lower-case hex, since a typed PIN can
  // only be checked with the two together. The fixed salt gives the same hash on each run. A
  // failing ASSERT leaves just this helper, not the test that called it.
  void configure_pin() {
    const Bytes salt(16, 7);
    auto hash = scrypt_pin(kPin, salt);
    ASSERT_TRUE(hash.has_value());
    ASSERT_TRUE(set_setting(db(), "attendance_pin_hash", hex_lower(*hash)));
    ASSERT_TRUE(set_setting(db(), "attendance_pin_salt", hex_lower(salt)));
  }

  // Ids of the eligible pair, used by open_class and by tests that repair a class through SQL.
  std::string maths_;
  std::string teacher_;
};

// Builds the full four-field answer, so comparing with it also catches an extra or missing field.
// A class with attendance off answers with the state alone and is not compared with this.
Json window(const char* state, const char* date, const char* opens, const char* closes) {
  return Json{{"state", state}, {"date", date}, {"opensAt", opens}, {"closesAt", closes}};
}

// ---- policy ----

TEST_F(Attendance, PolicyOffsetsAndTheirChecks) {
  const std::string id = open_class("Asia/Colombo", Json::array({InstituteFixture::session(1, "09:00", "10:00")}));
  const std::string range = "VALIDATION: Use offsets from 0 to 1440 minutes and a nonempty window.";
  // The offsets are Json rather than integers so that a row can hold a fraction or a string.
  struct Case {
    Json opens;
    Json closes;
    std::string answer;  // empty: accepted
  };
  // Zero is allowed on either side but not on both, because 0 and 0 would open and close at the
  // same instant. 1440 minutes is one day and is still accepted, 1441 is not. A fraction or a
  // string fails while the input is being read, so it gets a type error and not the range message.
  const std::vector<Case> cases = {
      {0, 0, range},        {0, 1, ""},           {1440, 0, ""},      {1440, 1440, ""},
      {1441, 30, range},    {15, 1441, range},    {-1, 30, range},
      {1.5, 30, "VALIDATION: invalid type: floating point `1.5`, expected i64"},
      {"15", 30, "VALIDATION: invalid type: string \"15\", expected i64"},
  };
  for (const Case& c : cases) {
    auto answer = set_attendance_policy(
        repo(), Json{{"classId", id}, {"enabled", true}, {"opensBefore", c.opens}, {"closesAfter", c.closes}});
    if (c.answer.empty()) {
      EXPECT_TRUE(answer.has_value()) << c.opens << "/" << c.closes << ": " << answer.error();
      // Reads the column back, so an accepted call must also have stored its offset.
      EXPECT_EQ(rows("SELECT opens_before FROM classes WHERE id=?", {id})[0]["opens_before"], c.opens);
    } else {
      EXPECT_EQ(answer.error(), c.answer) << c.opens << "/" << c.closes;
    }
  }
  // The range is checked before the class is looked up.
  EXPECT_EQ(set_attendance_policy(repo(), Json{{"classId", "nope"}, {"enabled", true}, {"opensBefore", 0}, {"closesAfter", 0}})
                .error(),
            range);
  // The same unknown class with a valid range gets as far as the lookup. Together with the call
  // above, this fixes the order of the two checks.
  EXPECT_EQ(set_attendance_policy(repo(), Json{{"classId", "nope"}, {"enabled", true}, {"opensBefore", 5}, {"closesAfter", 5}})
                .error(),
            "NOT_FOUND: Record no longer exists.");
  // A missing switch is refused, not taken as off.
  EXPECT_EQ(set_attendance_policy(repo(), Json{{"classId", id}, {"opensBefore", 5}, {"closesAfter", 5}}).error(),
            "VALIDATION: missing field `enabled`");
}

// Starts from a row that lacks everything and fills in one requirement at a time, so the order of
// the answers shows the order of the checks: instructor first, then zone and timetable.
TEST_F(Attendance, EnablingNeedsAnEligibleInstructorAZoneAndATimetable) {
  // Turning off needs nothing, even for a class from before timetables existed.
  sql("INSERT INTO classes(id,name,created_at) VALUES('legacy','Legacy','')");
  auto off = set_attendance_policy(repo(), Json{{"classId", "legacy"}, {"enabled", false}, {"opensBefore", 10}, {"closesAfter", 20}});
  ASSERT_TRUE(off.has_value()) << off.error();
  EXPECT_EQ(*off, (Json{{"state", "disabled"}}));

  const std::string ineligible = "INELIGIBLE_TEACHER: Select an active teacher assigned to this subject.";
  const Json enable{{"classId", "legacy"}, {"enabled", true}, {"opensBefore", 10}, {"closesAfter", 20}};
  // Zone and timetable are missing as well, yet the instructor is what gets reported.
  EXPECT_EQ(set_attendance_policy(repo(), enable).error(), ineligible);

  const std::string setup = "SETUP_REQUIRED: Complete this class\u2019s timetable first.";
  // With the instructor settled, the next missing piece is reported. Zone and timetable share one
  // message, so the two calls below differ in their cause but not in their answer.
  sql("UPDATE classes SET subject_id=?,instructor_id=? WHERE id='legacy'", {maths_, teacher_});
  EXPECT_EQ(set_attendance_policy(repo(), enable).error(), setup);  // no zone
  sql("UPDATE classes SET time_zone='Asia/Colombo' WHERE id='legacy'");
  EXPECT_EQ(set_attendance_policy(repo(), enable).error(), setup);  // no timetable

  const std::string id = open_class("Asia/Colombo", Json::array({InstituteFixture::session(1, "09:00", "10:00")}));
  // Deactivates the teacher after attendance was enabled. Eligibility is therefore judged again on
  // each enabling call, not just the first.
  sql("UPDATE teachers SET active=0");
  EXPECT_EQ(set_attendance_policy(repo(), Json{{"classId", id}, {"enabled", true}, {"opensBefore", 60}, {"closesAfter", 60}})
                .error(),
            ineligible);
  // The refused call asked for 60 and 60. The row still holds 15 and is still enabled, so a
  // refusal leaves the earlier policy in place.
  EXPECT_EQ(rows("SELECT opens_before,attendance_enabled FROM classes WHERE id=?", {id})[0],
            (Json{{"attendance_enabled", 1}, {"opens_before", 15}}));
}

// ---- windows ----

TEST_F(Attendance, WindowEdgesInAZoneAheadOfUtc) {
  // Monday 2026-01-05 09:00-10:00 in Colombo (UTC+05:30) is 03:30-04:30 UTC; the window is
  // 08:45-09:30 local.
  const std::string id = open_class("Asia/Colombo", Json::array({InstituteFixture::session(1, "09:00", "10:00")}));
  // 03:30 UTC less 15 minutes, and 03:30 UTC plus 30 minutes.
  const auto opens = "2026-01-05T03:15:00+00:00";
  const auto closes = "2026-01-05T04:00:00+00:00";
  // The opening instant belongs to the window and the closing one does not: one second before
  // 03:15:00 is upcoming, 03:15:00 and 03:59:59 are open, and 04:00:00 is closed.
  EXPECT_EQ(status(id, utc(2026, 1, 5, 3, 14, 59)), window("upcoming", "2026-01-05", opens, closes));
  EXPECT_EQ(status(id, utc(2026, 1, 5, 3, 15, 0)), window("open", "2026-01-05", opens, closes));
  EXPECT_EQ(status(id, utc(2026, 1, 5, 3, 59, 59)), window("open", "2026-01-05", opens, closes));
  // Closed for today; the times are those of next week's only window.
  EXPECT_EQ(status(id, utc(2026, 1, 5, 4, 0, 0)),
            window("closed", "2026-01-12", "2026-01-12T03:15:00+00:00", "2026-01-12T04:00:00+00:00"));
  // Attendance off answers only that.
  ASSERT_TRUE(set_attendance_policy(repo(), Json{{"classId", id}, {"enabled", false}, {"opensBefore", 15}, {"closesAfter", 30}}));
  // 03:30 lies inside the window that was open above, so the switch decides before the time does.
  EXPECT_EQ(status(id, utc(2026, 1, 5, 3, 30)), (Json{{"state", "disabled"}}));
}

// Closing 90 minutes after a 09:00 start would be 10:30, but the session ends at 10:00. The window
// is cut there, which is 04:30 UTC.
TEST_F(Attendance, AWindowNeverOutlastsItsSession) {
  const std::string id = open_class("Asia/Colombo", Json::array({InstituteFixture::session(1, "09:00", "10:00")}), 15, 90);
  EXPECT_EQ(status(id, utc(2026, 1, 5, 4))["closesAt"], "2026-01-05T04:30:00+00:00");
}

// Weekday 7 is Sunday here, as 1 is Monday. A start of 02:30 does not exist on that date, so the
// occurrence is dropped and not moved to a nearby time.
TEST_F(Attendance, ASessionInTheSpringForwardGapHasNoWindowThatDay) {
  // America/New_York skips 02:00-03:00 on Sunday 2026-03-08.
  const std::string id = open_class("America/New_York", Json::array({InstituteFixture::session(7, "02:30", "03:30")}));
  // The state is upcoming and not closed, since the day had no window that could have passed. A
  // week later New York is on EDT (UTC-4), so 02:30 is 06:30 UTC and the window runs from 06:15 to
  // 07:00.
  EXPECT_EQ(status(id, utc(2026, 3, 8, 6)),  // 01:00 EST on the day of the gap
            window("upcoming", "2026-03-15", "2026-03-15T06:15:00+00:00", "2026-03-15T07:00:00+00:00"));
}

// The first 01:30 is 05:30 UTC, giving a window of 05:15 to 06:00. Had the second one been used,
// 06:30 UTC, the window would be 06:15 to 07:00 and the last check here would find it still to
// come.
TEST_F(Attendance, ARepeatedLocalTimeOpensFromItsFirstOccurrence) {
  // 01:00-02:00 happens twice on Sunday 2026-11-01 in New York: first as EDT (UTC-4), then EST.
  const std::string id = open_class("America/New_York", Json::array({InstituteFixture::session(7, "01:30", "02:30")}));
  // At 05:00 UTC it is 01:00 EDT, a quarter of an hour before opening. The following Sunday is
  // wholly on EST (UTC-5), so the same local start moves an hour later in UTC, to 06:30.
  const Json first = window("upcoming", "2026-11-01", "2026-11-01T05:15:00+00:00", "2026-11-01T06:00:00+00:00");
  EXPECT_EQ(status(id, utc(2026, 11, 1, 5)), first);
  EXPECT_EQ(status(id, utc(2026, 11, 1, 5, 15))["state"], "open");
  // 01:10 EST, during the second pass of the same local hour: the window has already closed.
  EXPECT_EQ(status(id, utc(2026, 11, 1, 6, 10)),
            window("closed", "2026-11-08", "2026-11-08T06:15:00+00:00", "2026-11-08T07:00:00+00:00"));
}

// A UTC date would say Monday, a day on which this class has no session. The closed state shows
// that Tuesday's window was counted as today's, and the date offered is the Tuesday after, 13
// January.
TEST_F(Attendance, TodayIsTheClassZonesDate) {
  // Kiritimati is UTC+14: Monday 20:00 UTC is already Tuesday 10:00 there, after Tuesday's window.
  const std::string id = open_class("Pacific/Kiritimati", Json::array({InstituteFixture::session(2, "08:00", "09:00")}));
  const Json answer = status(id, utc(2026, 1, 5, 20));
  EXPECT_EQ(answer["state"], "closed");
  EXPECT_EQ(answer["date"], "2026-01-13");
}

// Tuesday's window opens at 09:00 on Monday, 03:30 UTC, while Monday's stays open until 09:30,
// 04:00 UTC. At 03:40 both are open and Monday's wins because it opened a day sooner. At 04:10
// Monday's is over and a check-in would belong to Tuesday.
TEST_F(Attendance, OverlappingWindowsUseTheEarliestOpening) {
  // A day's window opens 24 hours early, so Monday's and Tuesday's windows overlap on Monday.
  const std::string id = open_class(
      "Asia/Colombo",
      Json::array({InstituteFixture::session(1, "09:00", "10:00"), InstituteFixture::session(2, "09:00", "10:00")}),
      1440, 30);
  const Json monday = status(id, utc(2026, 1, 5, 3, 40));  // Monday 09:10 local
  EXPECT_EQ(monday["state"], "open");
  EXPECT_EQ(monday["date"], "2026-01-05");
  EXPECT_EQ(status(id, utc(2026, 1, 5, 4, 10))["date"], "2026-01-06");  // Monday 09:40: only Tuesday's
}

// An unknown zone name gives the same answer as an unfinished timetable. Once attendance is off,
// the zone no longer matters, so such a class can still be shown as disabled.
TEST_F(Attendance, ABrokenTimetableMattersOnlyWhileAttendanceIsOn) {
  const std::string id = open_class("Asia/Colombo", Json::array({InstituteFixture::session(1, "09:00", "10:00")}));
  sql("UPDATE classes SET time_zone='Mars/Olympus' WHERE id=?", {id});
  EXPECT_EQ(attendance_status(repo(), Json{{"classId", id}}, utc(2026, 1, 5)).error(),
            "SETUP_REQUIRED: Complete this class\u2019s timetable first.");
  sql("UPDATE classes SET attendance_enabled=0 WHERE id=?", {id});
  EXPECT_EQ(status(id, utc(2026, 1, 5)), (Json{{"state", "disabled"}}));
  // The type of the id is checked while the input is read, so a number is not turned into text and
  // looked up.
  EXPECT_EQ(attendance_status(repo(), Json{{"classId", 5}}, utc(2026, 1, 5)).error(),
            "VALIDATION: invalid type: integer `5`, expected a string");
}

// Tests the conversion beneath the windows with no fixture or database. A clock gap and a
// malformed time carry different error codes, so a caller can tell a skipped occurrence from bad
// timetable data.
TEST(LocalTime, GapsAndRepeats) {
  const date::time_zone* new_york = date::locate_zone("America/New_York");
  const auto day = [](int y, unsigned m, unsigned d) { return date::local_days{date::year{y} / m / d}; };
  EXPECT_EQ(local_time_to_instant(*new_york, day(2026, 3, 8), "02:30").error(),
            "INVALID_LOCAL_TIME: This occurrence falls in a daylight-saving clock gap.");
  // 03:00 is the first local time after the gap and is already EDT, hence 07:00 UTC.
  EXPECT_EQ(*local_time_to_instant(*new_york, day(2026, 3, 8), "03:00"), utc(2026, 3, 8, 7));
  // 01:30 occurs at 05:30 and at 06:30 UTC; the earlier one is returned.
  EXPECT_EQ(*local_time_to_instant(*new_york, day(2026, 11, 1), "01:30"), utc(2026, 11, 1, 5, 30));
  EXPECT_EQ(local_time_to_instant(*new_york, day(2026, 1, 1), "25:00").error(), "INVALID_SCHEDULE: Invalid class time.");
  EXPECT_EQ(local_time_to_instant(*new_york, day(2026, 1, 1), "").error(), "INVALID_SCHEDULE: Invalid class time.");
}

// ---- check-in ----

class CheckIn : public Attendance {
 protected:
  // Leaves one student who can be checked in at once. A test that wants a fault breaks one
  // condition from here: the time, the card, the enrolment or the policy.
  void SetUp() override {
    Attendance::SetUp();
    class_id_ = open_class("Asia/Colombo", Json::array({InstituteFixture::session(1, "09:00", "10:00")}));
    stella_ = add_student("Stella Student", kCard);
    enrol(stella_, class_id_);
    set_now(utc(2026, 1, 5, 3, 20));  // Monday 08:50 in Colombo: the window is open
  }

  // Overwrites any classId in the input with the fixture's class and takes the time from the
  // fixture's clock. It returns the raw result, so a test can look at an error as well as an
  // answer.
  OpResult check(Json input) {
    input["classId"] = class_id_;
    return record_check_in(repo(), input, repo().clock->now(), false);
  }

  std::string class_id_;
  std::string stella_;
};

// Where an input has two faults, the expected answer tells which check runs first.
TEST_F(CheckIn, FaultsAreAnsweredInOrderAndWriteNothing) {
  // Ina is enrolled and Otto is active, so each of them fails for one reason alone.
  const std::string inactive = add_student("Ina Inactive", "BBBB", false);
  enrol(inactive, class_id_);
  add_student("Otto Other", "CCCC");
  // One character over the limit of 128.
  const std::string long_code(129, 'A');

  struct Case {
    const char* what;
    std::chrono::system_clock::time_point at;
    Json input;
    std::string answer;
  };
  const auto open = utc(2026, 1, 5, 3, 20);
  // 10:30 in Colombo, an hour after the window closed.
  const auto closed = utc(2026, 1, 5, 5);
  // The overlong code appears twice: with the window closed the answer is about the window, and
  // with it open about the length. The window is therefore settled before the card code is
  // examined. A blank code is refused as missing and does not reach the card lookup.
  const std::vector<Case> cases = {
      {"no card code", open, Json{{"classId", class_id_}}, "VALIDATION: missing field `cardCode`"},
      {"unknown class", open, Json{{"classId", "nope"}, {"cardCode", kCard}}, "NOT_FOUND: Record no longer exists."},
      {"long code, window closed", closed, Json{{"classId", class_id_}, {"cardCode", long_code}},
       "WINDOW_CLOSED: Attendance is outside the permitted time window."},
      {"another date", open, Json{{"classId", class_id_}, {"cardCode", kCard}, {"date", "2026-01-04"}},
       "BACKDATING_DENIED: Attendance uses the scheduled occurrence date."},
      {"long code, window open", open, Json{{"classId", class_id_}, {"cardCode", long_code}},
       "VALIDATION: Card code must be at most 128 characters."},
      {"blank code", open, Json{{"classId", class_id_}, {"cardCode", "  "}}, "VALIDATION: Card code is required."},
      {"unknown card", open, Json{{"classId", class_id_}, {"cardCode", "FFFF"}}, "CARD_NOT_FOUND: Card not found."},
      {"inactive student", open, Json{{"classId", class_id_}, {"cardCode", "BBBB"}},
       "INACTIVE_STUDENT: Activate this student first."},
      {"not enrolled", open, Json{{"classId", class_id_}, {"cardCode", "CCCC"}},
       "NOT_ENROLLED: Student is not enrolled in this class."},
  };
  for (const Case& c : cases) {
    // Calls the operation directly, not through check(), which would replace the unknown class id
    // and use the fixture's clock instead of the row's time.
    auto answer = record_check_in(repo(), c.input, c.at, false);
    ASSERT_FALSE(answer.has_value()) << c.what;
    EXPECT_EQ(answer.error(), c.answer) << c.what;
  }
  // Comes after the table because switching attendance off earlier would hide the faults in it.
  sql("UPDATE classes SET attendance_enabled=0");
  EXPECT_EQ(check(Json{{"cardCode", kCard}}).error(), "ATTENDANCE_DISABLED: Attendance is disabled for this class.");
  EXPECT_EQ(count("attendance"), 0);
}

// A repeated check-in is a success marked as duplicate, not an error, and it adds no row.
TEST_F(CheckIn, OncePerStudentClassAndSessionDate) {
  // A typed code with blanks and lower-case letters is the stored upper-case code.
  auto first = check(Json{{"cardCode", "  0a1b2c3d4e5f60718293a4b5 "}});
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, (Json{{"duplicate", false}, {"sessionDate", "2026-01-05"}, {"studentId", stella_},
                          {"studentName", "Stella Student"}}));
  set_now(utc(2026, 1, 5, 3, 25));
  // A date may be sent as long as it equals the session's date; another one is refused as
  // backdating.
  auto second = check(Json{{"cardCode", kCard}, {"date", "2026-01-05"}});
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ((*second)["duplicate"], true);
  EXPECT_EQ((*second)["sessionDate"], "2026-01-05");
  const Rows stored = rows("SELECT session_date,checked_in_at FROM attendance");
  ASSERT_EQ(stored.size(), 1u);
  // The second check-in came at 03:25, so the stored 03:20 shows that a duplicate leaves the first
  // time untouched.
  EXPECT_EQ(stored[0]["checked_in_at"], "2026-01-05T03:20:00+00:00");

  // Next week's session is another date.
  set_now(utc(2026, 1, 12, 3, 20));
  EXPECT_EQ((*check(Json{{"cardCode", kCard}}))["duplicate"], false);
  EXPECT_EQ(count("attendance"), 2);
}

// At 18:28 UTC the date is 5 January both in UTC and in Colombo, yet the row must go under 6
// January, the date of the session whose window is open.
TEST_F(CheckIn, ASessionJustAfterLocalMidnightIsRecordedUnderItsOwnDate) {
  // Tuesday 00:10 in Colombo; the window opens at 23:55 on Monday.
  const std::string late = open_class("Asia/Colombo", Json::array({InstituteFixture::session(2, "00:10", "01:00")}), 15,
                                      30, "Night owls");
  enrol(stella_, late);
  set_now(utc(2026, 1, 5, 18, 28));  // Monday 23:58 local
  auto answer = record_check_in(repo(), Json{{"classId", late}, {"cardCode", kCard}}, repo().clock->now(), false);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["sessionDate"], "2026-01-06");
}

// Follows the order of a typed check-in: a PIN must be configured, then it must match, and after
// that the check-in's own faults apply.
TEST_F(CheckIn, TypedCodesNeedThePinFirstAndLeaveAnAuditRow) {
  const Json typed{{"classId", class_id_}, {"cardCode", kCard}, {"pin", kPin}};
  EXPECT_EQ(check_in_by_card(repo(), typed).error(), "PIN_NOT_CONFIGURED: Ask the owner to configure an attendance PIN.");
  configure_pin();

  // The PIN is judged before anything about the class, even an unknown one.
  EXPECT_EQ(check_in_by_card(repo(), Json{{"classId", "nope"}, {"cardCode", kCard}}).error(),
            "INVALID_PIN: The attendance PIN is incorrect.");
  set_now(utc(2026, 1, 5, 5));  // window closed
  // The PIN is wrong and the window is closed, and the PIN is what gets reported. The next call,
  // with the right PIN, gets through to the window.
  EXPECT_EQ(check_in_by_card(repo(), Json{{"classId", class_id_}, {"cardCode", kCard}, {"pin", "000000"}}).error(),
            "INVALID_PIN: The attendance PIN is incorrect.");
  EXPECT_EQ(check_in_by_card(repo(), typed).error(), "WINDOW_CLOSED: Attendance is outside the permitted time window.");

  set_now(utc(2026, 1, 5, 3, 20));
  auto first = check_in_by_card(repo(), typed);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ((*first)["duplicate"], false);
  auto second = check_in_by_card(repo(), typed);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ((*second)["duplicate"], true);
  // Two rows for two accepted check-ins, the duplicate included. The attempt refused for its
  // closed window leaves none. The other count is also two: the call with no PIN and the one with
  // 000000, but not the attempt made before a PIN was configured.
  EXPECT_EQ(rows("SELECT count(*) AS n FROM security_audit WHERE action='keyboard_attendance' AND class_id=? AND actor_id=?",
                 {class_id_, owner_id_})[0]["n"],
            2);
  EXPECT_EQ(rows("SELECT count(*) AS n FROM security_audit WHERE action='pin_rejected'")[0]["n"], 2);
}

// The fifth wrong PIN still gets the ordinary answer; the cool-down shows from the sixth attempt
// on.
TEST_F(CheckIn, FiveWrongPinsStartACoolDownThatEvenTheRightPinWaitsOut) {
  configure_pin();
  const Json wrong{{"classId", class_id_}, {"cardCode", kCard}, {"pin", "111111"}};
  for (int attempt = 0; attempt < 5; ++attempt) {
    EXPECT_EQ(check_in_by_card(repo(), wrong).error(), "INVALID_PIN: The attendance PIN is incorrect.");
  }
  const Json right{{"classId", class_id_}, {"cardCode", kCard}, {"pin", kPin}};
  const std::string cool_down = "PIN_COOLDOWN: Too many attempts. Wait five minutes before retrying.";
  EXPECT_EQ(check_in_by_card(repo(), right).error(), cool_down);
  // One second short of five minutes. The attempts refused at 0 and at 299 seconds do not prolong
  // the wait, since the right PIN is accepted at 300.
  set_now(repo().clock->now() + 299s);
  EXPECT_EQ(check_in_by_card(repo(), right).error(), cool_down);
  set_now(repo().clock->now() + 1s);
  auto answer = check_in_by_card(repo(), right);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(count("attendance"), 1);
}

// ---- camera ----

std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t>& grey, int width, int height) {
  EXPECT_EQ(VIPS_INIT("camera-test"), 0);
  // The image refers to the caller's pixels without copying them, so grey has to stay alive and
  // unchanged until the PNG has been written.
  vips::VImage image = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(grey.data()), grey.size(), width, height,
                                                     1, VIPS_FORMAT_UCHAR);
  VipsBlob* blob = image.pngsave_buffer();
  std::size_t length = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
  // Copied before the blob is released, because the pointer belongs to the blob and is dead after
  // the unref.
  std::vector<std::uint8_t> png(bytes, bytes + length);
  vips_area_unref(VIPS_AREA(blob));
  return png;
}

// A symbol drawn black on white in the middle of a larger white frame, as a camera would see a card.
std::vector<std::uint8_t> frame_with(ZXing::BarcodeFormat format, const std::string& text, int symbol_width,
                                     int symbol_height, int frame_width, int frame_height) {
  // The margin keeps a white border around the code, which readers need to find its edges.
  const ZXing::BitMatrix symbol = ZXing::MultiFormatWriter(format).setMargin(10).encode(text, symbol_width, symbol_height);
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(frame_width) * frame_height, 255);
  // Centres by the size the writer returned, which need not be the size asked for. The symbol must
  // fit in the frame, or the offsets go negative. A symbol 240 wide in a frame 640 wide starts at
  // 200.
  const int left = (frame_width - symbol.width()) / 2;
  const int top = (frame_height - symbol.height()) / 2;
  for (int y = 0; y < symbol.height(); ++y) {
    for (int x = 0; x < symbol.width(); ++x) {
      // The frame starts out white, so just the dark cells are written.
      if (symbol.get(x, y)) grey[static_cast<std::size_t>(top + y) * frame_width + left + x] = 0;
    }
  }
  return encode_png(grey, frame_width, frame_height);
}

// A valid picture with no code in it, used for the scan that finds nothing and for the pixel
// limit.
std::vector<std::uint8_t> blank_frame(int width, int height) {
  return encode_png(std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 255), width, height);
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  // The length sodium reports includes a terminating zero: the five bytes of "hello" give 8
  // characters and a length of 9. The ORIGINAL variant is the standard alphabet with padding, the
  // form the camera operation accepts.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

// The frame of frame_with under light that falls off from the left edge to the right one, to
// `darkest` of full brightness, as under a lamp beside the desk.
std::vector<std::uint8_t> unevenly_lit(ZXing::BarcodeFormat format, const std::string& text, int symbol_width,
                                       int symbol_height, int frame_width, int frame_height, double darkest) {
  // Sized and centred as in frame_with, but each pixel of the frame is computed, since the
  // background changes with the light too.
  const ZXing::BitMatrix symbol = ZXing::MultiFormatWriter(format).setMargin(10).encode(text, symbol_width, symbol_height);
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(frame_width) * frame_height);
  const int left = (frame_width - symbol.width()) / 2;
  const int top = (frame_height - symbol.height()) / 2;
  for (int y = 0; y < frame_height; ++y) {
    for (int x = 0; x < frame_width; ++x) {
      // The bounds are tested first, so get() is not asked for a cell outside the symbol.
      const bool dark = x >= left && x < left + symbol.width() && y >= top && y < top + symbol.height() &&
                        symbol.get(x - left, y - top);
      // Runs in a straight line from 1 at the left edge to darkest at the right one. With 0.12,
      // white paper at the right edge comes out at 28, below the 40 of a black bar in full light,
      // so no single threshold separates black from white across such a frame.
      const double light = 1.0 - (1.0 - darkest) * x / (frame_width - 1);
      grey[static_cast<std::size_t>(y) * frame_width + x] = static_cast<std::uint8_t>((dark ? 40.0 : 235.0) * light);
    }
  }
  return encode_png(grey, frame_width, frame_height);
}

// The barcode is wide and low, so the light changes along the row of bars. The reader gets the PNG
// bytes directly, which keeps check-in faults out of this test.
TEST_F(CheckIn, CodesUnderLightFallingOffAlongThemAreRead) {
  for (const double darkest : {0.5, 0.25, 0.12}) {
    SCOPED_TRACE(darkest);
    const auto frame = unevenly_lit(ZXing::BarcodeFormat::Code128, kCard, 560, 120, 800, 400, darkest);
    auto code = read_card_code(frame);
    ASSERT_TRUE(code.has_value()) << code.error();
    EXPECT_EQ(*code, kCard);
  }
}

// Both pictures show the same student's card, so the second check-in is a duplicate and one row
// remains.
TEST_F(CheckIn, CameraFramesWithAQrCodeOrACode128Barcode) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> png;
  };
  const std::vector<Case> cases = {
      {"QR code", frame_with(ZXing::BarcodeFormat::QRCode, kCard, 240, 240, 640, 480)},
      {"Code 128", frame_with(ZXing::BarcodeFormat::Code128, kCard, 560, 120, 800, 400)},
  };
  for (const Case& c : cases) {
    auto answer = check_in_by_camera(repo(), Json{{"classId", class_id_}, {"frame", base64(c.png)}});
    ASSERT_TRUE(answer.has_value()) << c.what << ": " << answer.error();
    EXPECT_EQ((*answer)["studentId"], stella_) << c.what;
  }
  EXPECT_EQ(count("attendance"), 1);
  // The card shown stands in for the PIN: no PIN asked, no keyboard audit row.
  EXPECT_EQ(count("security_audit"), 0);
}

// The rows go from the outermost check inwards: the frame's presence and length, its base64, the
// picture and its limits, the scan, and only then the class and the card.
TEST_F(CheckIn, CameraFrameFaultsComeBeforeTheCheckInFaults) {
  const std::string blank = base64(blank_frame(640, 480));
  const std::string stranger = base64(frame_with(ZXing::BarcodeFormat::QRCode, "NOT-A-CARD", 240, 240, 640, 480));
  // A photograph of a grocery label's DataBar code: a symbology no card carries, which must be an
  // answer and not the end of the program.
  const std::string grocery_label = [] {
    // Opened in binary mode so that the bytes arrive unchanged. If the picture were missing, the
    // frame would be empty and its case would fail with "Invalid frame." in place of the expected
    // answer.
    std::ifstream in(std::string(QUILLSTEAD_SOURCE_DIR) + "/tests/fixtures/code-photos/databar-grocery-label.png",
                     std::ios::binary);
    return base64({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }();
  struct Case {
    const char* what;
    Json input;
    std::string answer;
  };
  // The base64 must be exact. "QUJDRA==" is "ABCD": its last letter A carries four spare bits, all
  // zero, while the B in "QUJDRB==" sets one of them and is refused although the bytes would be
  // the same. Line breaks, spaces and the URL-safe letters are refused as well. An empty text is
  // valid base64 for no bytes, so it fails later, as a picture.
  const std::vector<Case> cases = {
      {"no frame", Json{{"classId", class_id_}}, "VALIDATION: A captured frame is required."},
      {"frame not text", Json{{"frame", 5}}, "VALIDATION: A captured frame is required."},
      {"input not an object", Json::array(), "VALIDATION: A captured frame is required."},
      {"frame too long", Json{{"frame", std::string(4'000'001, 'A')}}, "VALIDATION: Camera frame is too large."},
      {"data URL", Json{{"frame", "data:image/png;base64," + blank}}, "VALIDATION: Invalid camera frame."},
      {"missing padding", Json{{"frame", "QUJD" "RA"}}, "VALIDATION: Invalid camera frame."},
      {"surplus padding", Json{{"frame", "QUJDRA==="}}, "VALIDATION: Invalid camera frame."},
      {"stray bits after the last byte", Json{{"frame", "QUJDRB=="}}, "VALIDATION: Invalid camera frame."},
      {"line break inside", Json{{"frame", blank.substr(0, 76) + "\n" + blank.substr(76)}},
       "VALIDATION: Invalid camera frame."},
      {"trailing line break", Json{{"frame", blank + "\n"}}, "VALIDATION: Invalid camera frame."},
      {"leading space", Json{{"frame", " " + blank}}, "VALIDATION: Invalid camera frame."},
      {"URL-safe alphabet", Json{{"frame", "-_-_"}}, "VALIDATION: Invalid camera frame."},
      {"empty frame", Json{{"frame", ""}}, "Invalid frame."},
      {"not a picture", Json{{"frame", base64({'h', 'e', 'l', 'l', 'o'})}}, "Invalid frame."},
      {"truncated PNG", Json{{"frame", base64([] {
                                auto png = blank_frame(64, 64);
                                // Keeps the signature and the header, 33 bytes together, and cuts
                                // off soon after, so the picture looks like a PNG at its start but
                                // has no pixel data.
                                png.resize(40);
                                return png;
                              }())}},
       "Invalid frame."},
      // A few hundred kilobytes of compressed text that would inflate to 180 MB inside the decoder.
      {"compressed text past the decoding limit", Json{{"frame", base64([] {
                                auto png = blank_frame(64, 64);
                                // The second chunk is added to a picture that already holds the
                                // first, so their sizes add up.
                                png = testing::with_chunk(png, testing::compressed_text(90'000'000), true);
                                return testing::with_chunk(png, testing::compressed_text(90'000'000), true);
                              }())}},
       "Frame exceeds decoding limits."},
      {"over two megapixels", Json{{"frame", base64(blank_frame(2000, 1001))}},
       "VALIDATION: Camera frame exceeds two megapixels."},
      {"two megapixels exactly, nothing in it", Json{{"frame", base64(blank_frame(2000, 1000))}},
       "SCAN_NOT_FOUND: No readable QR or barcode in the frame."},
      {"blank frame without a class", Json{{"frame", blank}}, "SCAN_NOT_FOUND: No readable QR or barcode in the frame."},
      {"a code without a class", Json{{"frame", stranger}}, "VALIDATION: missing field `classId`"},
      {"a code that is no card", Json{{"frame", stranger}, {"classId", class_id_}}, "CARD_NOT_FOUND: Card not found."},
      {"a DataBar photograph", Json{{"frame", grocery_label}, {"classId", class_id_}},
       "SCAN_NOT_FOUND: No readable QR or barcode in the frame."},
  };
  // The clock stands inside the open window and Stella is enrolled, so a frame let through by
  // mistake could not be refused for its time.
  for (const Case& c : cases) {
    auto answer = check_in_by_camera(repo(), c.input);
    ASSERT_FALSE(answer.has_value()) << c.what;
    EXPECT_EQ(answer.error(), c.answer) << c.what;
  }
  EXPECT_EQ(count("attendance"), 0);
}

// Sends inputs of the same kinds through the bridge and expects the same texts, so moving the
// frame reading ahead of the lock must not change an answer or the order of the faults.
TEST_F(CheckIn, CameraCheckInsThroughTheBridgeAnswerAsCalledDirectly) {
  const std::string card = base64(frame_with(ZXing::BarcodeFormat::QRCode, kCard, 240, 240, 640, 480));
  const std::string stranger = base64(frame_with(ZXing::BarcodeFormat::QRCode, "NOT-A-CARD", 240, 240, 640, 480));
  struct Case {
    const char* what;
    Json input;
    std::string refusal;  // empty: Stella is checked in
  };
  const std::vector<Case> cases = {
      {"no frame", Json{{"classId", class_id_}}, "VALIDATION: A captured frame is required."},
      {"not a picture", Json{{"frame", base64({'h', 'i'})}, {"classId", class_id_}}, "Invalid frame."},
      {"blank frame", Json{{"frame", base64(blank_frame(64, 64))}, {"classId", class_id_}},
       "SCAN_NOT_FOUND: No readable QR or barcode in the frame."},
      {"a code without a class", Json{{"frame", stranger}}, "VALIDATION: missing field `classId`"},
      {"a code that is no card", Json{{"frame", stranger}, {"classId", class_id_}}, "CARD_NOT_FOUND: Card not found."},
      {"the card", Json{{"frame", card}, {"classId", class_id_}}, ""},
  };
  // Gives up the fixture's hold on the repository so that the bridge can take the lock for its own
  // calls.
  lock_.reset();
  {
    // The inner block ends the bridge before the lock is taken back.
    Bridge bridge(state_, std::make_shared<PlainHost>());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      auto answer = institute_call_answer(bridge, "checkInCamera", c.input);
      if (c.refusal.empty()) {
        ASSERT_TRUE(answer.has_value()) << answer.error();
        EXPECT_EQ((*answer)["studentId"], stella_);
      } else {
        EXPECT_EQ(answer, error_result(c.refusal));
      }
    }
  }
  // The counts below go through the fixture's repository, which needs the lock again.
  lock_.emplace(std::move(*lock_repository(*state_)));
  EXPECT_EQ(count("attendance"), 1);
  EXPECT_EQ(count("security_audit"), 0);
}

// The frame is decoded in a step that runs without the repository, and the outcome is handed to
// the router. The two dispatches use the same frameless input, so the prepared request alone makes
// the difference.
TEST_F(CheckIn, ACameraFrameReadBeforeTheLockIsNotReadAgain) {
  const PrepareStep step = prepare_step("checkInCamera");
  ASSERT_NE(step, nullptr);
  const Json shown{{"frame", base64(frame_with(ZXing::BarcodeFormat::QRCode, kCard, 240, 240, 640, 480))},
                   {"classId", class_id_}};
  const PreparedInput prepared = step(shown, [](const auto&) {});
  // The pointer form of any_cast gives null for another type instead of throwing, so a step that
  // returned something else fails here with a clear message.
  ASSERT_NE(std::any_cast<CameraCheckInRequest>(&prepared), nullptr);
  // The router takes the request its step made; the input, without its frame, is not read again.
  auto answer = dispatch_prepared_operation(repo(), "checkInCamera", Json{{"classId", class_id_}}, prepared);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["studentId"], stella_);
  // Without it, the same input is refused for its missing frame.
  EXPECT_EQ(dispatch_operation(repo(), "checkInCamera", Json{{"classId", class_id_}}),
            error_result("VALIDATION: A captured frame is required."));
}

// ---- history ----

class History : public InstituteFixture {
 protected:
  // The classes are bare rows with no zone or timetable, and Ben is inactive: past attendance must
  // be listed whatever the present state of the class or student.
  void SetUp() override {
    InstituteFixture::SetUp();
    sql("INSERT INTO classes(id,name,created_at) VALUES('c1','Algebra',''),('c2','Biology','')");
    stella_ = add_student("Stella", "ABCDEF");
    ben_ = add_student("Ben", "123456", false);
  }

  // Fills the columns by position, so the order of the values must follow the table: id, student,
  // class, session date, check-in time. No window or enrolment check applies.
  void attended(const std::string& id, const std::string& student, const std::string& klass, const std::string& day,
                const std::string& at) {
    sql("INSERT INTO attendance VALUES(?,?,?,?,?)", {id, student, klass, day, at});
  }

  std::string stella_;
  std::string ben_;
};

// The later check-in was also inserted last, so the first item shows that the list is not in
// insertion order.
TEST_F(History, AttendanceOfOneDateNewestCheckInFirst) {
  attended("a1", stella_, "c1", "2026-01-05", "2026-01-05T03:20:00+00:00");
  attended("a2", ben_, "c2", "2026-01-05", "2026-01-05T05:00:00+00:00");
  attended("a3", stella_, "c2", "2026-01-06", "2026-01-06T05:00:00+00:00");
  auto day = attendance_for_date(repo(), Json("2026-01-05"));
  ASSERT_TRUE(day.has_value()) << day.error();
  ASSERT_EQ(day->size(), 2u);
  EXPECT_EQ((*day)[0], (Json{{"id", "a2"}, {"student_id", ben_}, {"class_id", "c2"}, {"session_date", "2026-01-05"},
                             {"checked_in_at", "2026-01-05T05:00:00+00:00"}, {"student_name", "Ben"},
                             {"class_name", "Biology"}}));
  // A date without attendance is an empty list, not an error.
  EXPECT_EQ(*attendance_for_date(repo(), Json("2026-01-07")), Json::array());
  // 30 February has the right shape but is no date, and 2026-2-3 is a date without its zeros. The
  // input is the bare date text, so an object holding one is refused too.
  for (const Json& bad : {Json("2026-02-30"), Json("2026-2-3"), Json{{"date", "2026-01-05"}}, Json()}) {
    EXPECT_EQ(attendance_for_date(repo(), bad).error(), "VALIDATION: Invalid date.") << bad;
  }
}

// Trims and upper-cases the code as check-in does, but with its own limit of 500 characters and
// NOT_FOUND where check-in answers CARD_NOT_FOUND.
TEST_F(History, FindStudentByCard) {
  auto found = find_student_by_card(repo(), Json{{"code", "  abcdef "}});
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ((*found)["id"], stella_);
  EXPECT_EQ((*find_student_by_card(repo(), Json{{"code", "123456"}}))["active"], 0);  // inactive students too
  EXPECT_EQ(find_student_by_card(repo(), Json{{"code", "FEDCBA"}}).error(), "NOT_FOUND: Card not found.");
  EXPECT_EQ(find_student_by_card(repo(), Json{{"code", " "}}).error(), "VALIDATION: code is required.");
  EXPECT_EQ(find_student_by_card(repo(), Json{{"code", std::string(501, 'A')}}).error(),
            "VALIDATION: code must be at most 500 characters.");
}

TEST_F(History, StudentAttendancePagesAndFilters) {
  // 23 rows, one a day from 1 January: the 11 even days belong to Biology and the 12 odd ones to
  // Algebra.
  for (int i = 1; i <= 23; ++i) {
    char day[16];
    std::snprintf(day, sizeof day, "2026-01-%02d", i);
    attended("r" + std::to_string(100 + i), stella_, i % 2 == 0 ? "c2" : "c1", day, "");
  }
  // Adds the student and asks for the paged form, which wraps the rows with the page, its size and
  // the total.
  const auto page = [&](Json input) {
    input["studentId"] = stella_;
    auto answer = student_attendance(repo(), input, true);
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(Json());
  };
  // Newest first, page 1 holds the 23rd to the 14th and page 2 the 13th to the 4th, leaving three
  // rows that begin with 3 January, an odd day and so Algebra.
  const Json third = page(Json{{"pageSize", 10}, {"page", 3}});
  EXPECT_EQ(third["items"].size(), 3u);
  EXPECT_EQ(third["total"], 23);
  EXPECT_EQ(third["items"][0]["session_date"], "2026-01-03");
  EXPECT_EQ(third["items"][0]["class_name"], "Algebra");
  // A page past the end gives the last one, 3, and a page below 1 gives the first. The answer
  // names the page actually used.
  EXPECT_EQ(page(Json{{"pageSize", 10}, {"page", 7}})["page"], 3);
  EXPECT_EQ(page(Json{{"pageSize", 10}, {"page", 0}})["page"], 1);
  EXPECT_EQ(page(Json{{"pageSize", 10}, {"page", -2}})["page"], 1);
  // A size that is not an integer, even 10.0, falls back to 5, while an integer outside the
  // permitted sizes, such as 15 or 0, is refused.
  EXPECT_EQ(page(Json{{"pageSize", "10"}})["pageSize"], 5);
  EXPECT_EQ(page(Json{{"pageSize", 10.0}})["pageSize"], 5);
  EXPECT_EQ(student_attendance(repo(), Json{{"studentId", stella_}, {"pageSize", 15}}, true).error(),
            "VALIDATION: Invalid page size.");
  EXPECT_EQ(student_attendance(repo(), Json{{"studentId", stella_}, {"pageSize", 0}}, true).error(),
            "VALIDATION: Invalid page size.");
  EXPECT_EQ(page(Json{{"classId", "c2"}})["total"], 11);
  // An empty class id means no filter. A range that ends before it starts is an empty first page,
  // not an error.
  EXPECT_EQ(page(Json{{"classId", ""}})["total"], 23);
  EXPECT_EQ(page(Json{{"from", "2026-01-10"}, {"to", "2026-01-01"}}),
            (Json{{"items", Json::array()}, {"page", 1}, {"pageSize", 5}, {"total", 0}}));
  EXPECT_EQ(page(Json{{"from", "2026-01-20"}})["total"], 4);

  // Unpaged: at most 51 rows, from a positive offset only.
  for (int i = 1; i <= 40; ++i) {
    char day[16];
    // The days run from 2 to 28, then 1, then 2 to 13 again. The repeated days fall to the other
    // class, so no student, class and date occur twice.
    std::snprintf(day, sizeof day, "2025-12-%02d", (i % 28) + 1);
    attended("s" + std::to_string(100 + i), stella_, i <= 28 ? "c1" : "c2", day, "");
  }
  // There are now 63 rows. The negative offset counts as 0, so the list starts at the newest date
  // and stops at 51 rows; an offset of 60 leaves the last 3.
  auto all = student_attendance(repo(), Json{{"studentId", stella_}, {"offset", -5}}, false);
  ASSERT_TRUE(all.has_value()) << all.error();
  EXPECT_EQ(all->size(), 51u);
  EXPECT_EQ((*all)[0]["session_date"], "2026-01-23");
  EXPECT_EQ(student_attendance(repo(), Json{{"studentId", stella_}, {"offset", 60}}, false)->size(), 3u);

  EXPECT_EQ(student_attendance(repo(), Json::object(), false).error(), "VALIDATION: studentId is required.");
  EXPECT_EQ(student_attendance(repo(), Json{{"studentId", stella_}, {"from", "2026-1-1"}}, true).error(),
            "VALIDATION: Invalid date.");
  // An unknown student is an empty list, whereas a missing studentId is refused.
  EXPECT_EQ(*student_attendance(repo(), Json{{"studentId", "nobody"}}, false), Json::array());
}

}  // namespace
}  // namespace quill::testing
