/*
 * Turns a class's weekly timetable into dated check-in windows around the present moment, and uses
 * them to answer whether attendance is open and to accept or refuse a card. Status and check-in
 * both build their windows through attendance_occurrences, so they judge by the same rules. Times
 * are worked out in the class's own time zone and compared as instants, while the session date
 * stays a local calendar date. That date, with the student and the class, is the key that makes a
 * check-in count once. The remaining queries read the stored rows back by date, by card or by
 * student.
 */
#include "academic/attendance.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "academic/classes.h"
#include "academic/enrollments.h"
#include "academic/record_reader.h"
#include "core/input_text.h"
#include "core/json_integer.h"
#include "core/timestamp.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "platform/time_zone.h"
#include "platform/uuid.h"
#include "security/audit.h"
#include "security/workspace_security.h"

namespace quill {
namespace {

constexpr std::array kPolicyFields = {
    FieldRule{"classId", FieldKind::Text, true},
    FieldRule{"enabled", FieldKind::Boolean, true},
    FieldRule{"opensBefore", FieldKind::SignedCount, true},
    FieldRule{"closesAfter", FieldKind::SignedCount, true},
};
constexpr RecordRules kPolicyRules{"PolicyInput", kPolicyFields};

constexpr std::array kClassIdFields = {FieldRule{"classId", FieldKind::Text, true}};
constexpr RecordRules kClassIdRules{"ClassId", kClassIdFields};

constexpr std::array kCheckInFields = {
    FieldRule{"cardCode", FieldKind::Text, true},
    FieldRule{"classId", FieldKind::Text, true},
    FieldRule{"date", FieldKind::TextOrNull},
};
constexpr RecordRules kCheckInRules{"CheckIn", kCheckInFields};

constexpr std::string_view kSetupRequired = "SETUP_REQUIRED: Complete this class\u2019s timetable first.";


// A null, missing or non-integer column takes the fallback; a stored 0 is an integer and stays 0.
std::int64_t minutes_of(const Json& row, std::string_view name, std::int64_t fallback) {
  const auto member = row.find(name);
  return member != row.end() && member->is_number_integer() ? member->get<std::int64_t>() : fallback;
}

// Only the integer 1 counts as enabled, so a null or missing column reads as disabled.
[[nodiscard]] bool is_enabled(const Json& class_row) {
  const auto member = class_row.find("attendance_enabled");
  return member != class_row.end() && member->is_number_integer() && member->get<std::int64_t>() == 1;
}

// Zero padding gives each date the YYYY-MM-DD form, so these texts can be compared with the page's
// dates and kept in date order by SQL.
std::string day_text(date::local_days day) {
  const date::year_month_day ymd(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

// The day is cut off after the shift to local time: 20:00 UTC at +05:30 is 01:30 on the following
// day.
date::local_days local_day(const date::time_zone& zone, Instant now) {
  return date::floor<date::days>(zone.to_local(now));
}

// One or two digits of a number, consumed from the front of the text.
[[nodiscard]] std::optional<int> leading_number(std::string_view& text) {
  std::size_t used = 0;
  int value = 0;
  // Stops after two digits, so "123" yields 12 and leaves "3" in the text for the caller to
  // refuse.
  while (used < text.size() && used < 2 && text[used] >= '0' && text[used] <= '9') {
    value = value * 10 + (text[used] - '0');
    ++used;
  }
  if (used == 0) return std::nullopt;
  text.remove_prefix(used);
  return value;
}

Json window_reply(std::string_view state, const AttendanceOccurrence& occurrence) {
  return Json{{"closesAt", rfc3339_utc(occurrence.closes_at)},
              {"date", occurrence.session_date},
              {"opensAt", rfc3339_utc(occurrence.opens_at)},
              {"state", state}};
}

}  // namespace

// Reads hours and minutes of one or two digits, so "8:05" and "08:05" mean the same. "24:00", "8"
// and "08:30:00" are refused: the first by its range, the second for want of a colon, the third
// for the text left over.
std::expected<Instant, std::string> local_time_to_instant(const date::time_zone& zone, date::local_days day,
                                                          std::string_view time) {
  std::string_view rest = time;
  const auto hour = leading_number(rest);
  const bool colon = !rest.empty() && rest.front() == ':';
  if (colon) rest.remove_prefix(1);
  const auto minute = colon ? leading_number(rest) : std::nullopt;
  if (!hour || !minute || !rest.empty() || *hour > 23 || *minute > 59) {
    return std::unexpected(std::string("INVALID_SCHEDULE: Invalid class time."));
  }
  const date::local_seconds local = day + std::chrono::hours(*hour) + std::chrono::minutes(*minute);
  // For a local time that occurs once, info.first holds the one offset in force, so the same
  // subtraction serves ordinary and repeated times. At +05:30, 08:30 becomes 03:00 UTC.
  const date::local_info info = zone.get_info(local);
  // Where clocks jump from 01:00 to 02:00, 01:30 never happens and has no instant to return.
  if (info.result == date::local_info::nonexistent) {
    return std::unexpected(std::string("INVALID_LOCAL_TIME: This occurrence falls in a daylight-saving clock gap."));
  }
  // Of a repeated local time, the reading with the offset in force before clocks went back is
  // the earlier instant.
  return Instant(date::sys_seconds((local - info.first.offset).time_since_epoch()));
}

// The two searches below return their first match and so rely on this order to find the earliest
// window. Windows that open together keep the order they were added in.
void sort_occurrences(std::vector<AttendanceOccurrence>& occurrences) {
  std::stable_sort(occurrences.begin(), occurrences.end(),
                   [](const AttendanceOccurrence& a, const AttendanceOccurrence& b) { return a.opens_at < b.opens_at; });
}

std::optional<AttendanceOccurrence> window_containing(const std::vector<AttendanceOccurrence>& occurrences,
                                                      Instant now) {
  for (const AttendanceOccurrence& occurrence : occurrences) {
    // The opening instant is inside the window and the closing instant is outside. A window that
    // closes when it opens therefore contains nothing.
    if (occurrence.opens_at <= now && now < occurrence.closes_at) return occurrence;
  }
  return std::nullopt;
}

std::optional<AttendanceOccurrence> first_upcoming_occurrence(const std::vector<AttendanceOccurrence>& occurrences,
                                                              Instant now) {
  for (const AttendanceOccurrence& occurrence : occurrences) {
    // Strictly later than now: a window that opens at this very instant is already found by
    // window_containing.
    if (occurrence.opens_at > now) return occurrence;
  }
  return std::nullopt;
}

// Today is the date in the class's zone, and it is compared with the session's date, not with the
// day on which the window opened.
bool closed_today(const std::vector<AttendanceOccurrence>& occurrences, Instant now, const date::time_zone& zone) {
  const std::string today = day_text(local_day(zone, now));
  return std::any_of(occurrences.begin(), occurrences.end(), [&](const AttendanceOccurrence& occurrence) {
    return occurrence.session_date == today && occurrence.closes_at <= now;
  });
}

// Fails when the class has no known time zone or no sessions. A success can still be an empty
// list, if none of the sessions gives a usable time, so callers must allow for that.
std::expected<std::vector<AttendanceOccurrence>, std::string> attendance_occurrences(Repository& repository,
                                                                                     const Json& class_row,
                                                                                     Instant now) {
  const date::time_zone* zone = known_zone(string_member(class_row, "time_zone"));
  if (zone == nullptr) return std::unexpected(std::string(kSetupRequired));
  auto sessions = query_rows(repository.db(), "SELECT weekday,start_time,end_time FROM class_schedules WHERE class_id=?",
                             {string_member(class_row, "id")});
  if (!sessions) return std::unexpected(sessions.error());
  if (sessions->empty()) return std::unexpected(std::string(kSetupRequired));

  // With these fallbacks a session from 08:00 to 10:00 opens at 07:45 and closes at 08:30.
  const std::chrono::minutes opens_before{minutes_of(class_row, "opens_before", 15)};
  const std::chrono::minutes closes_after{minutes_of(class_row, "closes_after", 30)};
  const date::local_days today = local_day(*zone, now);
  std::vector<AttendanceOccurrence> occurrences;
  // A weekly session that is over today comes round again at offset 7, so the span has to reach at
  // least that far for a next occurrence to be found. Tomorrow's sessions matter even now, since a
  // window may open up to 1440 minutes ahead.
  for (int offset = -1; offset <= 8; ++offset) {
    const date::local_days day = today + date::days{offset};
    // The ISO numbering runs from Monday as 1 to Sunday as 7, and stored weekdays are matched
    // against it.
    const auto weekday = static_cast<std::int64_t>(date::weekday(day).iso_encoding());
    for (const Json& session : *sessions) {
      const Json& number = session["weekday"];
      if (!number.is_number_integer() || number.get<std::int64_t>() != weekday) continue;
      auto start = local_time_to_instant(*zone, day, string_member(session, "start_time"));
      auto end = local_time_to_instant(*zone, day, string_member(session, "end_time"));
      // A time that cannot be read or falls in a clock gap drops this one occurrence; the other
      // days and sessions are still listed.
      if (!start || !end) continue;
      // The date is that of the session's start: one at 00:10 on 2026-03-05 opens at 23:55 the
      // evening before and is still recorded under 2026-03-05. The end of the session caps the
      // window, so with 30 minutes allowed a session from 08:00 to 08:20 closes at 08:20.
      occurrences.push_back(AttendanceOccurrence{day_text(day), *start - opens_before,
                                                 std::min(*start + closes_after, *end)});
    }
  }
  sort_occurrences(occurrences);
  return occurrences;
}

OpResult attendance_status(Repository& repository, const Json& input, Instant now) {
  if (auto read = read_record(input, kClassIdRules); !read) return error_result(read.error());
  auto class_row = load_record(repository.db(), "classes", text_field(input, "classId"));
  if (!class_row) return class_row;
  // Asked before the timetable is read, so a disabled class without sessions answers "disabled"
  // and not SETUP_REQUIRED.
  if (!is_enabled(*class_row)) return Json{{"state", "disabled"}};
  auto occurrences = attendance_occurrences(repository, *class_row, now);
  if (!occurrences) return error_result(occurrences.error());
  if (auto open = window_containing(*occurrences, now)) return window_reply("open", *open);
  const auto next = first_upcoming_occurrence(*occurrences, now);
  // With nothing ahead there is no window to describe, so this reply carries the state alone.
  if (!next) return Json{{"state", "closed"}};
  // The zone parsed above, so it is known here.
  const date::time_zone* zone = known_zone(string_member(*class_row, "time_zone"));
  // The times are those of the next window even when the state is "closed": after Monday's only
  // session the reply says closed and gives the opening of the one that follows.
  return window_reply(closed_today(*occurrences, now, *zone) ? "closed" : "upcoming", *next);
}

OpResult set_attendance_policy(Repository& repository, const Json& input) {
  if (auto read = read_record(input, kPolicyRules); !read) return error_result(read.error());
  const std::string class_id = text_field(input, "classId");
  const bool enabled = bool_field(input, "enabled");
  // A missing integer becomes -1, which the range check below refuses along with real negatives.
  const std::int64_t opens_before = integer_field(input, "opensBefore").value_or(-1);
  const std::int64_t closes_after = integer_field(input, "closesAfter").value_or(-1);
  const auto in_range = [](std::int64_t minutes) { return minutes >= 0 && minutes <= 1440; };
  // Two zeros would make the window open and close at the same instant, and no check-in could fall
  // in it.
  if (!in_range(opens_before) || !in_range(closes_after) || (opens_before == 0 && closes_after == 0)) {
    return error_result("VALIDATION: Use offsets from 0 to 1440 minutes and a nonempty window.");
  }
  sqlite3* db = repository.db();
  auto class_row = load_record(db, "classes", class_id);
  if (!class_row) return class_row;
  // Only switching on needs a teacher, a zone and a timetable; attendance can be switched off, and
  // its offsets stored, while any of these is lacking.
  if (enabled) {
    if (auto eligible = require_eligible_teacher(repository, string_member(*class_row, "instructor_id"),
                                                 string_member(*class_row, "subject_id"));
        !eligible) {
      return error_result(eligible.error());
    }
    if (known_zone(string_member(*class_row, "time_zone")) == nullptr) return error_result(std::string(kSetupRequired));
    auto sessions = query_rows(db, "SELECT weekday FROM class_schedules WHERE class_id=?", {class_id});
    if (!sessions) return error_result(sessions.error());
    if (sessions->empty()) return error_result(std::string(kSetupRequired));
  }
  if (auto updated = execute(db, "UPDATE classes SET attendance_enabled=?,opens_before=?,closes_after=? WHERE id=?",
                             {std::int64_t{enabled ? 1 : 0}, opens_before, closes_after, class_id});
      !updated) {
    return error_result(academic_db_error(updated.error()));
  }
  // Loads the class again, so the reply is worked out from the stored policy and not from the
  // input.
  return attendance_status(repository, Json{{"classId", class_id}}, repository.clock->now());
}

// The one instant passed in decides the window and is stored as the check-in time, so the two
// cannot disagree. Each refusal returns before the commit at the end.
OpResult record_check_in(Repository& repository, const Json& input, Instant now, bool keyboard) {
  if (auto read = read_record(input, kCheckInRules); !read) return error_result(read.error());
  const std::string class_id = text_field(input, "classId");
  const std::optional<std::string> requested_date = optional_text_field(input, "date");
  sqlite3* db = repository.db();

  auto transaction = Transaction::begin(db, Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  auto class_row = load_record(db, "classes", class_id);
  if (!class_row) return class_row;
  if (!is_enabled(*class_row)) return error_result("ATTENDANCE_DISABLED: Attendance is disabled for this class.");
  auto occurrences = attendance_occurrences(repository, *class_row, now);
  if (!occurrences) return error_result(occurrences.error());
  const auto window = window_containing(*occurrences, now);
  if (!window) return error_result("WINDOW_CLOSED: Attendance is outside the permitted time window.");
  // The page may name the date it believes it is recording, but cannot choose it: any date other
  // than the open window's is refused, and an absent one is accepted.
  if (requested_date && *requested_date != window->session_date) {
    return error_result("BACKDATING_DENIED: Attendance uses the scheduled occurrence date.");
  }

  // The card is looked at only once the window is known to be open, so outside it every card gets
  // the same answer.
  auto code = validate_text(text_field(input, "cardCode"), "Card code", 128, true);
  if (!code) return error_result(code.error());
  // Letter case in the input does not matter: "ab12" is looked up as "AB12".
  auto students = query_rows(db, "SELECT * FROM students WHERE card_code=?", {upper_case(*code)});
  if (!students) return error_result(students.error());
  if (students->empty()) return error_result("CARD_NOT_FOUND: Card not found.");
  const Json& student = students->front();
  const std::string student_id = string_member(student, "id");

  if (auto active = require_active_student(repository, student_id); !active) return error_result(active.error());
  auto enrolled =
      query_rows(db, "SELECT 1 FROM enrollments WHERE student_id=? AND class_id=? AND active=1", {student_id, class_id});
  if (!enrolled) return error_result(enrolled.error());
  if (enrolled->empty()) return error_result("NOT_ENROLLED: Student is not enrolled in this class.");

  // The unique key, not a look-up, is what keeps a second check-in of the same session harmless.
  auto inserted = execute(db,
                          "INSERT INTO attendance(id,student_id,class_id,session_date,checked_in_at) VALUES(?,?,?,?,?) "
                          "ON CONFLICT(student_id,class_id,session_date) DO NOTHING",
                          {new_uuid_v4(), student_id, class_id, window->session_date, rfc3339_utc(now)});
  if (!inserted) return error_result(academic_db_error(inserted.error()));
  // No inserted row means that the session was already recorded. The first check-in time stays,
  // and the reply is still a success, marked as a duplicate.
  const bool duplicate = *inserted == 0;
  // Written in the same transaction as the attendance row, so a failed audit returns before the
  // check-in is committed. A duplicate is audited too.
  if (keyboard) {
    if (auto audited = record_security_audit(repository, "keyboard_attendance", class_id); !audited) return error_result(audited.error());
  }
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  return Json{{"duplicate", duplicate},
              {"sessionDate", window->session_date},
              {"studentId", student.at("id")},
              {"studentName", student.contains("name") ? student.at("name") : Json(nullptr)}};
}

OpResult check_in_by_card(Repository& repository, const Json& input) {
  // Comes first, so a refused PIN ends the call before any class, student or card is looked up.
  if (auto pin = verify_security_pin(repository, input); !pin) return error_result(pin.error());
  return record_check_in(repository, input, repository.clock->now(), true);
}

OpResult attendance_for_date(Repository& repository, const Json& input) {
  // The input is the bare date text, not an object; anything but a string goes to the date check
  // as empty text.
  const std::string text = input.is_string() ? input.get<std::string>() : std::string();
  auto day = validate_date(text);
  if (!day) return error_result(day.error());
  auto rows = query_rows(repository.db(),
                         "SELECT a.*,s.name AS student_name,c.name AS class_name FROM attendance a JOIN students s ON "
                         "s.id=a.student_id JOIN classes c ON c.id=a.class_id WHERE a.session_date=? ORDER BY "
                         "a.checked_in_at DESC",
                         {*day});
  if (!rows) return error_result(rows.error());
  return Json(std::move(*rows));
}

OpResult find_student_by_card(Repository& repository, const Json& input) {
  auto code = validate_text(string_member(input, "code"), "code", 500, true);
  if (!code) return error_result(code.error());
  auto rows = query_rows(repository.db(), "SELECT * FROM students WHERE card_code=?", {upper_case(*code)});
  if (!rows) return error_result(rows.error());
  if (rows->empty()) return error_result("NOT_FOUND: Card not found.");
  return std::move(rows->front());
}

// Both forms share the filter and the order. Unpaged gives a plain array of at most 51 rows from
// an offset; paged gives an object with the items, the total and the page actually shown.
OpResult student_attendance(Repository& repository, const Json& input, bool paged) {
  auto student_id = validate_text(string_member(input, "studentId"), "studentId", 500, true);
  if (!student_id) return error_result(student_id.error());
  const auto bound = [&](std::string_view name, std::string_view fallback) {
    const bool given = input.is_object() && input.contains(name) && input.at(name).is_string();
    return given ? input.at(name).get<std::string>() : std::string(fallback);
  };
  // A bound that is missing or not a string falls back to the widest four-digit date, which leaves
  // that side of the range open.
  auto from = validate_date(bound("from", "0001-01-01"));
  if (!from) return error_result(from.error());
  auto to = validate_date(bound("to", "9999-12-31"));
  if (!to) return error_result(to.error());
  const std::string class_id = string_member(input, "classId");

  // An empty class id makes the last test true for every row, which is how all classes are
  // selected. The id fills two placeholders and so appears twice in params.
  constexpr std::string_view condition =
      "a.student_id=? AND a.session_date BETWEEN ? AND ? AND (?='' OR a.class_id=?)";
  // The id settles the order of rows with the same date; without it a row could turn up on two
  // pages or on none.
  const std::string row_query = "SELECT a.*,c.name AS class_name FROM attendance a JOIN classes c ON c.id=a.class_id "
                                "WHERE " + std::string(condition) + " ORDER BY a.session_date DESC,a.id LIMIT ? OFFSET ?";
  SqlParams params = {*student_id, *from, *to, class_id, class_id};
  sqlite3* db = repository.db();

  if (!paged) {
    const std::int64_t offset = std::max<std::int64_t>(int64_member(input, "offset").value_or(0), 0);
    params.emplace_back(std::int64_t{51});
    params.emplace_back(offset);
    auto rows = query_rows(db, row_query, params);
    if (!rows) return error_result(rows.error());
    return Json(std::move(*rows));
  }

  std::int64_t page_size = 5;
  if (const auto requested = int64_member(input, "pageSize")) {
    if (*requested != 5 && *requested != 10 && *requested != 20 && *requested != 50) {
      return error_result("VALIDATION: Invalid page size.");
    }
    page_size = *requested;
  }
  // Has to run before the limit and offset are added to params, because this query has only the
  // five placeholders of the condition.
  auto counted = query_rows_raw(db, "SELECT count(*) AS total FROM attendance a WHERE " + std::string(condition), params);
  if (!counted) return error_result(academic_db_error(counted.error()));
  const std::int64_t total = counted->empty() ? 0 : counted->front()["total"].get<std::int64_t>();
  // Rounds up: 23 rows at 10 a page give (23 + 9) / 10 = 3 pages. No rows still count as one page,
  // so the page number has a valid range.
  const std::int64_t pages = std::max<std::int64_t>(1, (total + page_size - 1) / page_size);
  std::int64_t page = int64_member(input, "page").value_or(1);
  if (page < 1) page = 1;
  // A page past the end becomes the last one: page 9 of 3 is answered as page 3, which at 10 a
  // page skips 20 rows.
  if (page > pages) page = pages;
  params.emplace_back(page_size);
  params.emplace_back((page - 1) * page_size);
  auto rows = query_rows(db, row_query, params);
  if (!rows) return error_result(rows.error());
  return Json{{"items", Json(std::move(*rows))}, {"page", page}, {"pageSize", page_size}, {"total", total}};
}

OpResult student_attendance_list(Repository& repository, const Json& input) {
  return student_attendance(repository, input, false);
}

OpResult student_attendance_page(Repository& repository, const Json& input) {
  return student_attendance(repository, input, true);
}

}  // namespace quill
