#pragma once
// Classes: a subject taught by one instructor, physically in halls or online, on a weekly
// timetable of at most one session per weekday in the class's own IANA zone, with an optional
// default monthly fee. A class is always saved whole, in one write transaction.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <date/tz.h>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// One weekly session: ISO weekday (1 Monday .. 7 Sunday), local "%H:%M" times, the hall or none.
struct Schedule {
  std::int64_t weekday = 0;
  std::string start_time;
  std::string end_time;
  std::optional<std::string> hall_id;
};

// Reads one element of `schedules`; reader mismatches answer "VALIDATION: ...".
[[nodiscard]] std::expected<Schedule, std::string> read_schedule(const Json& value);

// addClass (update = false) and updateClass (update = true): the class row after the save.
[[nodiscard]] OpResult save_class(Repository& repository, const Json& input, bool update);
// assignInstructor: {classId, instructorId}; the class row after the change.
[[nodiscard]] OpResult assign_instructor(Repository& repository, const Json& input);
// listClasses: every class by name, with subject and instructor names and its sessions.
[[nodiscard]] OpResult list_classes(Repository& repository);

// The teacher must be active and linked to the subject, else
// "INELIGIBLE_TEACHER: Select an active teacher assigned to this subject.".
[[nodiscard]] std::expected<void, std::string> require_eligible_teacher(Repository& repository, std::string_view teacher_id,
                                                          std::string_view subject_id);

// A session's hall must exist, be active, be kept in the class's zone and be free at that time in
// every other class (sessions are half-open, so touching sessions do not clash).
[[nodiscard]] std::expected<void, std::string> check_session_hall(Repository& repository, std::string_view class_id,
                                                    std::string_view class_time_zone, const Schedule& session);

}  // namespace quill
