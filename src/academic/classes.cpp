/*
 * Saves classes with their weekly sessions, changes a class's teacher and lists the classes with
 * what they still lack. A save reads the JSON into a ClassInput, then normalises and validates it
 * without the database, and only then checks halls and teacher and writes inside one transaction.
 * That order matters: the hall check compares times and zone names as plain text, which works only
 * once check_sessions has fixed the time format and the zone has its canonical name. Both ways of
 * setting a teacher go through require_eligible_teacher.
 */
#include "academic/classes.h"

#include <array>
#include <set>

#include "academic/record_reader.h"
#include "core/input_text.h"
#include "core/timestamp.h"
#include "core/url.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "fees/rates.h"
#include "platform/time_zone.h"
#include "platform/uuid.h"

namespace quill {
namespace {

constexpr std::array kScheduleFields = {
    FieldRule{"weekday", FieldKind::SmallCount, true},
    FieldRule{"startTime", FieldKind::Text, true},
    FieldRule{"endTime", FieldKind::Text, true},
    FieldRule{"hallId", FieldKind::TextOrNull},
};
constexpr RecordRules kScheduleRules{"Schedule", kScheduleFields};

constexpr std::array kClassFields = {
    FieldRule{"id", FieldKind::Text},
    FieldRule{"name", FieldKind::Text, true},
    FieldRule{"description", FieldKind::Text},
    FieldRule{"subjectId", FieldKind::Text, true},
    FieldRule{"instructorId", FieldKind::Text, true},
    FieldRule{"classType", FieldKind::Text},
    FieldRule{"meetingUrl", FieldKind::Text},
    FieldRule{"timeZone", FieldKind::Text, true},
    FieldRule{"schedules", FieldKind::RecordList, true},
    FieldRule{"feeMinor", FieldKind::Amount},
    FieldRule{"feeCurrency", FieldKind::TextOrNull},
};
constexpr RecordRules kClassRules{"ClassInput", kClassFields};

constexpr std::array kInstructorFields = {
    FieldRule{"classId", FieldKind::Text, true},
    FieldRule{"instructorId", FieldKind::Text, true},
};
constexpr RecordRules kInstructorRules{"InstructorInput", kInstructorFields};

// The largest fee in minor units; for a currency with two decimal digits this is
// 10,000,000,000.00.
constexpr std::int64_t kLargestAmount = 1'000'000'000'000;

// The page's values as sent, before any rule but their type is checked. save_class then changes
// some in place: it clears the link or halls that do not fit the class type and replaces the zone
// name. An empty fee_minor means the class has no default fee.
struct ClassInput {
  std::string id;
  std::string name;
  std::string description;
  std::string subject_id;
  std::string instructor_id;
  std::string class_type;
  std::string meeting_url;
  std::string time_zone;
  std::vector<Schedule> schedules;
  std::optional<std::uint64_t> fee_minor;
  std::optional<std::string> fee_currency;
};

[[nodiscard]] std::expected<ClassInput, std::string> read_class_input(const Json& input) {
  if (auto read = read_record(input, kClassRules); !read) return std::unexpected(read.error());
  ClassInput record;
  record.id = text_field(input, "id");
  record.name = text_field(input, "name");
  record.description = text_field(input, "description");
  record.subject_id = text_field(input, "subjectId");
  record.instructor_id = text_field(input, "instructorId");
  // Only a missing classType becomes "physical". Any text that was sent is kept, so an unknown
  // type reaches save_class and is refused there instead of being replaced.
  record.class_type = input.contains("classType") ? text_field(input, "classType") : std::string("physical");
  record.meeting_url = text_field(input, "meetingUrl");
  record.time_zone = text_field(input, "timeZone");
  // at() throws when the member is missing, so this loop depends on the read_record check at the
  // top. The first session that cannot be read ends the whole read.
  for (const Json& element : input.at("schedules")) {
    auto session = read_schedule(element);
    if (!session) return std::unexpected(session.error());
    record.schedules.push_back(std::move(*session));
  }
  record.fee_minor = amount_field(input, "feeMinor");
  record.fee_currency = optional_text_field(input, "feeCurrency");
  return record;
}

// An absolute https link with a host and no credentials in it: a meeting link is shown to every
// student, so a password typed into it must not be stored.
[[nodiscard]] bool is_https_meeting_link(const std::string& link) {
  const auto parts = parse_url(link);
  return parts && parts->scheme == "https" && !parts->user && !parts->password;
}

// Exactly two hour digits 00-23, a colon and two minute digits 00-59.
[[nodiscard]] bool is_canonical_time(std::string_view text) {
  const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  // The length is tested first, which keeps the indexes used by digit inside the text. "9:30"
  // fails here with four characters; "24:00" passes here and fails the hour range below.
  if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return false;
  const int hour = (text[0] - '0') * 10 + (text[1] - '0');
  const int minute = (text[3] - '0') * 10 + (text[4] - '0');
  return hour <= 23 && minute <= 59;
}

// Applies the rules for the sessions as a set, and stops at the first breach. Later steps rely on
// the result: at least one session, weekdays 1 to 7 with no repeats, and times in the
// five-character form.
[[nodiscard]] std::expected<void, std::string> check_sessions(const std::vector<Schedule>& sessions) {
  if (sessions.empty()) return std::unexpected(std::string("VALIDATION: Select at least one weekday."));
  std::set<std::int64_t> weekdays;
  for (const Schedule& session : sessions) {
    if (session.weekday < 1 || session.weekday > 7) return std::unexpected(std::string("VALIDATION: Invalid weekday."));
    if (!is_canonical_time(session.start_time) || !is_canonical_time(session.end_time)) {
      return std::unexpected(std::string("VALIDATION: Select a valid time."));
    }
    // Text order equals time order because both times are zero-padded: "09:30" sorts before
    // "10:00". Equal times are refused, and so is a session past midnight, such as 22:00 to 01:00.
    if (!(session.end_time > session.start_time)) {
      return std::unexpected(std::string("VALIDATION: End time must be after start time on the same day."));
    }
    // insert reports false in second when the weekday is already in the set.
    if (!weekdays.insert(session.weekday).second) {
      return std::unexpected(std::string("VALIDATION: Only one session per weekday is supported."));
    }
  }
  return {};
}

// Keeps an absent text as SQL NULL, so that it stays distinct from an empty one in the table.
SqlValue text_or_null(const std::optional<std::string>& text) {
  return text ? SqlValue(*text) : SqlValue(nullptr);
}


}  // namespace

std::expected<Schedule, std::string> read_schedule(const Json& value) {
  if (auto read = read_record(value, kScheduleRules); !read) return std::unexpected(read.error());
  Schedule session;
  // The fallback 0 lies outside 1 to 7, so a weekday without a value is refused by check_sessions
  // and never stored.
  session.weekday = integer_field(value, "weekday").value_or(0);
  session.start_time = text_field(value, "startTime");
  session.end_time = text_field(value, "endTime");
  session.hall_id = optional_text_field(value, "hallId");
  return session;
}

// Passes when the joined query finds a row, which takes a teacher who exists, is active and is
// linked to the subject. Failing any of the three gives the same INELIGIBLE_TEACHER answer, while
// a database failure keeps its own error.
std::expected<void, std::string> require_eligible_teacher(Repository& repository, std::string_view teacher_id,
                                                          std::string_view subject_id) {
  auto rows = query_rows(repository.db(),
                         "SELECT t.id FROM teachers t JOIN teacher_subjects ts ON ts.teacher_id=t.id WHERE t.id=? AND "
                         "t.active=1 AND ts.subject_id=?",
                         {std::string(teacher_id), std::string(subject_id)});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) {
    return std::unexpected(std::string("INELIGIBLE_TEACHER: Select an active teacher assigned to this subject."));
  }
  return {};
}

// Tests one session against its hall: the hall must load, be active, share the class's zone and be
// free at that time. A session without a hall passes at once. Only other classes are searched;
// sessions of the same class cannot clash with each other, since check_sessions allows one per
// weekday.
std::expected<void, std::string> check_session_hall(Repository& repository, std::string_view class_id,
                                                    std::string_view class_time_zone, const Schedule& session) {
  if (!session.hall_id || session.hall_id->empty()) return {};
  sqlite3* db = repository.db();
  auto hall = load_record(db, "halls", *session.hall_id);
  if (!hall) return std::unexpected(hall.error());
  const auto active = hall->find("active");
  // A missing, null or non-integer flag counts as inactive, and the type test keeps get from being
  // called on such a value.
  if (active == hall->end() || !active->is_number_integer() || active->get<std::int64_t>() != 1) {
    return std::unexpected(std::string("HALL_INACTIVE: Select an active hall."));
  }
  const std::string hall_name = string_member(*hall, "name");
  const std::string hall_zone = string_member(*hall, "time_zone");
  // Start and end times are stored as local texts, so they can be compared between classes only
  // when the hall and the class use the same zone.
  if (hall_zone != class_time_zone) {
    return std::unexpected("HALL_TIMEZONE: " + hall_name + " uses " + hall_zone + ". Select matching class times.");
  }
  // Two sessions overlap when each starts before the other ends. A new 10:00-11:00 clashes with a
  // stored 10:30-11:30, since 10:00 < 11:30 and 10:30 < 11:00. It does not clash with 11:00-12:00,
  // since 11:00 < 11:00 is false, so sessions may follow one another directly. Leaving out the
  // class's own id matters on an update, when its old sessions are still in the table. The
  // ordering makes the reported clash the same each time.
  auto clash = query_rows(db,
                          "SELECT c.name,s.start_time,s.end_time FROM class_schedules s JOIN classes c ON "
                          "c.id=s.class_id WHERE s.hall_id=? AND s.weekday=? AND s.class_id<>? AND ?<s.end_time AND "
                          "s.start_time<? ORDER BY c.id LIMIT 1",
                          {*session.hall_id, session.weekday, std::string(class_id), session.start_time,
                           session.end_time});
  if (!clash) return std::unexpected(clash.error());
  if (clash->empty()) return {};
  const Json& other = clash->front();
  return std::unexpected("HALL_CONFLICT: " + hall_name + " \u00B7 day " + std::to_string(session.weekday) +
                         " \u00B7 " + string_member(other, "start_time") + "\u2013" + string_member(other, "end_time") +
                         " \u00B7 " + string_member(other, "name"));
}

// Creates a class, or replaces the stored one when update is set. An update is not a partial
// change: the values come from this input alone, so an optional member left out does not keep its
// stored value. An error before the commit returns without committing any of the writes.
OpResult save_class(Repository& repository, const Json& input, bool update) {
  auto read = read_class_input(input);
  if (!read) return error_result(read.error());
  ClassInput& record = *read;

  if (record.class_type != "physical" && record.class_type != "online") {
    return error_result("VALIDATION: Select physical or online.");
  }
  const bool online = record.class_type == "online";
  // Cleared before the link is checked, so a leftover link on a physical class is dropped rather
  // than refused. An online class may still be saved without a link.
  if (!online) record.meeting_url.clear();
  if (!record.meeting_url.empty() && !is_https_meeting_link(record.meeting_url)) {
    return error_result("VALIDATION: Enter an HTTPS meeting link.");
  }
  for (Schedule& session : record.schedules) {
    // An online class meets in no hall; an empty hall id is a session without a hall, not a
    // reference to a hall that cannot exist.
    if (online || (session.hall_id && session.hall_id->empty())) session.hall_id.reset();
  }
  // A fee is checked together with its currency, and the test below also covers a currency sent
  // without a fee. The amount is compared while still unsigned, so a value too large for a signed
  // 64-bit integer is refused here and cannot turn negative in the later cast.
  if (record.fee_minor) {
    if (auto digits = currency_digits(record.fee_currency.value_or("")); !digits) return error_result(digits.error());
    if (*record.fee_minor > static_cast<std::uint64_t>(kLargestAmount)) return error_result("VALIDATION: Invalid amount.");
  }
  if (record.fee_currency) {
    if (auto digits = currency_digits(*record.fee_currency); !digits) return error_result(digits.error());
  }
  auto name = validate_name(record.name, "Class name", 120, true);
  if (!name) return error_result(name.error());
  auto description = validate_text(record.description, "Description", 2000, false);
  if (!description) return error_result(description.error());
  if (known_zone(record.time_zone) == nullptr) {
    return error_result("VALIDATION: Select an explicit IANA time zone.");
  }
  // Halls hold their zone by the database's own name; an alias of it is the same zone.
  record.time_zone = canonical_time_zone_name(record.time_zone);
  if (auto sessions = check_sessions(record.schedules); !sessions) return error_result(sessions.error());

  sqlite3* db = repository.db();
  // Stays empty for a new class. For an update it holds the row as it was before the writes below,
  // which set_class_default_fee receives along with the new fee. Loading it also refuses an id
  // that matches no class.
  std::optional<Json> stored;
  std::string class_id;
  if (update) {
    auto found = load_record(db, "classes", record.id);
    if (!found) return found;
    stored = std::move(*found);
    class_id = record.id;
  } else {
    // An id sent with a new class is ignored.
    class_id = new_uuid_v4();
  }
  // One clock reading serves the whole save, so the row's timestamps and the fee change carry the
  // same instant.
  const auto now = repository.clock->now();
  const std::string timestamp = rfc3339_utc(now);

  // An immediate transaction takes SQLite's write lock at the start. The hall and teacher checks
  // therefore run under the same lock as the writes, and another connection cannot book the hall
  // between the check and the insert.
  auto transaction = Transaction::begin(db, Transaction::Kind::Immediate);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  for (const Schedule& session : record.schedules) {
    if (auto free = check_session_hall(repository, class_id, record.time_zone, session); !free) {
      return error_result(free.error());
    }
  }
  if (auto eligible = require_eligible_teacher(repository, record.instructor_id, record.subject_id); !eligible) {
    return error_result(eligible.error());
  }

  // Turns a database error into the academic message and drops the affected-row count, so a
  // statement that changes no row still counts as a success.
  const auto written = [&](std::expected<std::int64_t, DbError> result) -> std::expected<void, std::string> {
    if (!result) return std::unexpected(academic_db_error(result.error()));
    return {};
  };
  // The update leaves created_at alone; the insert sets both timestamps to the same value.
  std::expected<void, std::string> step =
      update ? written(execute(db,
                               "UPDATE classes SET name=?,description=?,subject_id=?,instructor_id=?,time_zone=?,"
                               "updated_at=? WHERE id=?",
                               {*name, *description, record.subject_id, record.instructor_id, record.time_zone,
                                timestamp, class_id}))
             : written(execute(db,
                               "INSERT INTO classes(id,name,description,subject_id,instructor_id,time_zone,created_at,"
                               "updated_at) VALUES(?,?,?,?,?,?,?,?)",
                               {class_id, *name, *description, record.subject_id, record.instructor_id,
                                record.time_zone, timestamp, timestamp}));
  if (!step) return error_result(step.error());
  // Both branches above leave out the type and the link, so this statement sets them for new and
  // updated classes alike.
  step = written(execute(db, "UPDATE classes SET class_type=?,meeting_url=? WHERE id=?",
                         {record.class_type, record.meeting_url, class_id}));
  if (!step) return error_result(step.error());

  // The cast keeps the value, because the amount was limited to kLargestAmount above.
  const std::optional<std::int64_t> fee =
      record.fee_minor ? std::optional<std::int64_t>(static_cast<std::int64_t>(*record.fee_minor)) : std::nullopt;
  // A view into record's text, not a copy, so fee_currency must stay unchanged until the call
  // below returns.
  const std::optional<std::string_view> currency =
      record.fee_currency ? std::optional<std::string_view>(*record.fee_currency) : std::nullopt;
  if (auto rate = set_class_default_fee(repository, class_id, stored, fee, currency, now); !rate) {
    return error_result(rate.error());
  }
  // Without a fee or currency in the input these columns become NULL, so an update that omits them
  // clears the stored default.
  step = written(execute(db, "UPDATE classes SET fee_minor=?,fee_currency=? WHERE id=?",
                         {fee ? SqlValue(*fee) : SqlValue(nullptr), text_or_null(record.fee_currency), class_id}));
  if (!step) return error_result(step.error());

  // The schedule is replaced as a whole. A class stored with days 1 and 3 and saved with 3 and 5
  // ends with 3 and 5. Deleting first also keeps day 3 from appearing twice. Both steps share the
  // transaction, so other connections do not see the class without sessions.
  step = written(execute(db, "DELETE FROM class_schedules WHERE class_id=?", {class_id}));
  if (!step) return error_result(step.error());
  for (const Schedule& session : record.schedules) {
    step = written(execute(db,
                           "INSERT INTO class_schedules(class_id,weekday,start_time,end_time,hall_id) VALUES(?,?,?,?,?)",
                           {class_id, session.weekday, session.start_time, session.end_time,
                            text_or_null(session.hall_id)}));
    if (!step) return error_result(step.error());
  }
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  // Answers with the row as the database now holds it, including the normalised texts and
  // timestamps, rather than with the input.
  return load_record(db, "classes", class_id);
}

// Changes only the teacher and updated_at. The teacher is checked against the subject stored with
// the class, not one from the input, so a class cannot gain a teacher who does not teach its
// subject. The write is a single statement and opens no transaction of its own.
OpResult assign_instructor(Repository& repository, const Json& input) {
  if (auto read = read_record(input, kInstructorRules); !read) return error_result(read.error());
  const std::string class_id = text_field(input, "classId");
  const std::string instructor_id = text_field(input, "instructorId");
  sqlite3* db = repository.db();
  auto stored = load_record(db, "classes", class_id);
  if (!stored) return stored;
  if (auto eligible = require_eligible_teacher(repository, instructor_id, string_member(*stored, "subject_id"));
      !eligible) {
    return error_result(eligible.error());
  }
  if (auto changed = execute(db, "UPDATE classes SET instructor_id=?,updated_at=? WHERE id=?",
                             {instructor_id, rfc3339_utc(repository.clock->now()), class_id});
      !changed) {
    return error_result(academic_db_error(changed.error()));
  }
  return load_record(db, "classes", class_id);
}

// Builds the class list with one further query per class for its sessions. A failure in any of
// them answers the error instead of a partial list.
OpResult list_classes(Repository& repository) {
  sqlite3* db = repository.db();
  // Left joins keep a class whose subject or teacher is missing; its joined names are then null.
  // NOCASE ignores case for ASCII letters only.
  auto classes = query_rows(db,
                            "SELECT c.*,s.name AS subject_name,t.name AS instructor_name,t.active AS instructor_active "
                            "FROM classes c LEFT JOIN subjects s ON s.id=c.subject_id LEFT JOIN teachers t ON "
                            "t.id=c.instructor_id ORDER BY c.name COLLATE NOCASE");
  if (!classes) return error_result(classes.error());
  Json list = Json::array();
  for (Json& row : *classes) {
    // The columns are renamed to the member names read_schedule expects, so a listed session has
    // the same form as one sent to a save.
    auto sessions = query_rows(db,
                               "SELECT weekday,start_time AS startTime,end_time AS endTime,hall_id AS hallId FROM "
                               "class_schedules WHERE class_id=? ORDER BY weekday",
                               {string_member(row, "id")});
    if (!sessions) return error_result(sessions.error());
    // Worked out before the sessions are moved into the row, since it asks whether that list is
    // empty. An inactive teacher does not set the flag; that shows only in instructor_active.
    const bool needs_setup = row["subject_id"].is_null() || row["instructor_id"].is_null() ||
                             row["time_zone"].is_null() || sessions->empty();
    row["schedules"] = Json(std::move(*sessions));
    row["needs_setup"] = needs_setup;
    list.push_back(std::move(row));
  }
  return list;
}

}  // namespace quill
