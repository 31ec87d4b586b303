#pragma once
// Attendance: each class's check-in windows around its weekly sessions (computed afresh from the
// timetable in the class's own zone, never stored), check-in by card code inside an open window
// once per student, class and session date, and the read-only attendance history.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <date/date.h>
#include <date/tz.h>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

using Instant = std::chrono::system_clock::time_point;

// One session of a class on one local date; its window holds every instant t with
// opens_at <= t < closes_at.
struct AttendanceOccurrence {
  std::string session_date;  // "%Y-%m-%d", the local date in the class's zone
  Instant opens_at;
  Instant closes_at;
};

// setAttendancePolicy: {classId, enabled, opensBefore, closesAfter}; answers the class's status.
[[nodiscard]] OpResult set_attendance_policy(Repository& repository, const Json& input);
// attendanceStatus: {classId}; "disabled", "open", "upcoming" or "closed" with the window meant.
[[nodiscard]] OpResult attendance_status(Repository& repository, const Json& input, Instant now);

// The windows of the class's sessions on the local days from yesterday to eight days ahead, in
// order of opening. A session whose local time the zone skips that day has no window.
[[nodiscard]] std::expected<std::vector<AttendanceOccurrence>, std::string> attendance_occurrences(Repository& repository,
                                                                                     const Json& class_row,
                                                                                     Instant now);
// The instant of a local "%H:%M" on a local date; of a repeated local time the earlier one.
[[nodiscard]] std::expected<Instant, std::string> local_time_to_instant(const date::time_zone& zone, date::local_days day,
                                                          std::string_view time);
void sort_occurrences(std::vector<AttendanceOccurrence>& occurrences);
[[nodiscard]] std::optional<AttendanceOccurrence> window_containing(const std::vector<AttendanceOccurrence>& occurrences,
                                                      Instant now);
[[nodiscard]] std::optional<AttendanceOccurrence> first_upcoming_occurrence(const std::vector<AttendanceOccurrence>& occurrences,
                                                              Instant now);
[[nodiscard]] bool closed_today(const std::vector<AttendanceOccurrence>& occurrences, Instant now, const date::time_zone& zone);

// checkIn: {cardCode, classId, date?, pin}; the shared security PIN first, then the check-in with
// a security audit row.
[[nodiscard]] OpResult check_in_by_card(Repository& repository, const Json& input);

// The shared core of both check-ins: {cardCode, classId, date?} recorded under the session date
// of the open window. The keyboard flag adds the security audit row of a typed code.
[[nodiscard]] OpResult record_check_in(Repository& repository, const Json& input, Instant now, bool keyboard);

// attendanceFor: the input itself is the date text; every check-in of that session date.
[[nodiscard]] OpResult attendance_for_date(Repository& repository, const Json& input);
// findStudentByCard: {code}; the student whose card code is the trimmed upper-case code.
[[nodiscard]] OpResult find_student_by_card(Repository& repository, const Json& input);
// studentAttendance (paged = false, at most 51 rows from `offset`) and studentAttendancePage.
[[nodiscard]] OpResult student_attendance(Repository& repository, const Json& input, bool paged);
[[nodiscard]] OpResult student_attendance_list(Repository& repository, const Json& input);
[[nodiscard]] OpResult student_attendance_page(Repository& repository, const Json& input);

}  // namespace quill
