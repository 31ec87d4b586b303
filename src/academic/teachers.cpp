/*
 * Saves and lists teachers together with the records tied to them: subject links, a photo and
 * qualifications. A save validates the teacher's own fields first, then makes its database changes
 * inside one transaction, and an error return before the commit leaves that transaction
 * uncommitted. Both ways of changing subject links go through replace_teacher_subjects, which
 * relies on its caller for the transaction.
 */
#include "academic/teachers.h"

#include <algorithm>
#include <array>
#include <optional>

#include "academic/checks.h"
#include "academic/qualifications.h"
#include "core/input_text.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "platform/uuid.h"
#include "uploads/attachments.h"

namespace quill {
namespace {

// The photo and the qualifications have no rule here; save_teacher passes the whole input to
// link_photo and replace_qualifications instead.
constexpr std::array<MemberRule, 6> kTeacherMembers{{
    {"id", MemberType::Text},
    {"name", MemberType::Text},
    {"email", MemberType::Text},
    {"phone", MemberType::Text},
    {"phoneCountry", MemberType::Text},
    {"subjectIds", MemberType::TextList},
}};
constexpr RecordShape kTeacherInput{"TeacherInput", kTeacherMembers, true};

constexpr std::array<MemberRule, 2> kSubjectsMembers{{
    {"id", MemberType::Text, true},
    {"subjectIds", MemberType::TextList, true},
}};
constexpr RecordShape kSubjectsInput{"SubjectsInput", kSubjectsMembers};

}  // namespace

// Makes the given list the complete set of links: both checks come first, then the old links are
// deleted and the new ones inserted. With classes in A only and links to A and B, the list {A, C}
// drops B and adds C, while {C} is refused. An empty list clears the links, but is refused as long
// as the teacher instructs any class. Between the delete and the last insert the set is
// incomplete, which is why the caller's transaction is needed.
std::expected<void, std::string> replace_teacher_subjects(Repository& repository, std::string_view teacher_id,
                                                          const std::vector<std::string>& subject_ids) {
  sqlite3* db = repository.db();
  // An unknown subject id ends the call here, before any link has been deleted.
  for (const std::string& subject_id : subject_ids) {
    if (auto found = load_record(db, "subjects", subject_id); !found) return std::unexpected(found.error());
  }
  const std::string teacher(teacher_id);
  auto taught = query_rows(db, "SELECT subject_id FROM classes WHERE instructor_id=?", {teacher});
  if (!taught) return std::unexpected(taught.error());
  for (const Json& klass : *taught) {
    const auto subject = klass.find("subject_id");
    // A class whose subject_id is null or not text counts as not covered, so it blocks the change
    // just as a class in a dropped subject does.
    const bool covered = subject != klass.end() && subject->is_string() &&
                         std::find(subject_ids.begin(), subject_ids.end(), subject->get<std::string>()) !=
                             subject_ids.end();
    if (!covered) {
      return std::unexpected(
          std::string("SUBJECT_IN_USE: Reassign this teacher\u2019s classes before removing their subject."));
    }
  }
  if (auto deleted = execute(db, "DELETE FROM teacher_subjects WHERE teacher_id=?", {teacher}); !deleted) {
    return std::unexpected(academic_db_error(deleted.error()));
  }
  for (const std::string& subject_id : subject_ids) {
    // ON CONFLICT DO NOTHING lets a list that names the same subject twice pass: the second insert
    // of the pair is not an error.
    auto linked = execute(db, "INSERT INTO teacher_subjects(teacher_id,subject_id) VALUES(?,?) ON CONFLICT DO NOTHING",
                          {teacher, subject_id});
    if (!linked) return std::unexpected(academic_db_error(linked.error()));
  }
  return {};
}

OpResult save_teacher(Repository& repository, const Json& input, bool update) {
  if (auto decoded = decode_record(repository, input, kTeacherInput); !decoded) return error_result(decoded.error());
  sqlite3* db = repository.db();
  // The number on file is handed to validate_phone along with the new one. It stays empty for a
  // new teacher and when the stored phone is not text.
  std::optional<std::string> stored_phone;
  if (update) {
    auto stored = load_record(db, "teachers", string_member(input, "id"));
    if (!stored) return stored;
    if (const auto phone = stored->find("phone"); phone != stored->end() && phone->is_string()) {
      stored_phone = phone->get<std::string>();
    }
  }
  auto name = validate_name(string_member(input, "name"), "Full name", 120, true);
  if (!name) return error_result(name.error());
  auto email = validate_email_chars(string_member(input, "email"), true);
  if (!email) return error_result(email.error());
  const std::string phone_country = string_member(input, "phoneCountry");
  auto phone = validate_phone(string_member(input, "phone"), phone_country, true, stored_phone);
  if (!phone) return error_result(phone.error());

  const std::string id = update ? string_member(input, "id") : new_uuid_v4();
  const std::string now = now_timestamp(repository);
  // Opened only after the field checks, so a rejected name, email or phone never starts a
  // transaction. A deferred transaction takes SQLite's write lock at its first write, not at this
  // point.
  auto transaction = Transaction::begin(db, Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  // The teacher row goes in first because the photo, qualification and subject steps below refer
  // to it by id, and for a new teacher that id has no row until now.
  auto written = update ? execute(db,
                                  "UPDATE teachers SET name=?,email=?,phone=?,phone_country=?,updated_at=? WHERE id=?",
                                  {*name, *email, *phone, phone_country, now, id})
                        : execute(db,
                                  "INSERT INTO teachers(id,name,email,phone,phone_country,created_at,updated_at) "
                                  "VALUES(?,?,?,?,?,?,?)",
                                  {id, *name, *email, *phone, phone_country, now, now});
  if (!written) return error_result(academic_db_error(written.error()));
  if (auto linked = link_photo(repository, PhotoOwner::Teachers, id, input); !linked) {
    return error_result(linked.error());
  }
  if (auto replaced = replace_qualifications(repository, id, input); !replaced) return error_result(replaced.error());
  // Runs after the photo and the qualifications have been replaced, so that orphans are judged by
  // the new links and not by the old ones.
  if (auto cleaned = delete_orphan_attachments(repository); !cleaned) return error_result(cleaned.error());
  const std::vector<std::string> subject_ids = text_list_member(input, "subjectIds");
  if (auto linked = replace_teacher_subjects(repository, id, subject_ids); !linked) {
    return error_result(linked.error());
  }
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));

  // From here on the teacher is already committed, so an error answered below does not undo the
  // save. The row is read afresh, but its subject_ids are the list from the input, in the order
  // sent, not a query of teacher_subjects.
  auto teacher = load_record(db, "teachers", id);
  if (!teacher) return teacher;
  if (auto listed = list_qualifications(repository, *teacher); !listed) return error_result(listed.error());
  (*teacher)["subject_ids"] = subject_ids;
  return teacher;
}

OpResult set_teacher_subjects(Repository& repository, const Json& input) {
  if (auto decoded = decode_record(repository, input, kSubjectsInput); !decoded) return error_result(decoded.error());
  const std::string id = string_member(input, "id");
  sqlite3* db = repository.db();
  // Without this check an unknown teacher with an empty list would be answered with true: no class
  // is found, the delete matches nothing and nothing is inserted.
  if (auto stored = load_record(db, "teachers", id); !stored) return stored;
  auto transaction = Transaction::begin(db, Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  if (auto linked = replace_teacher_subjects(repository, id, text_list_member(input, "subjectIds")); !linked) {
    return error_result(linked.error());
  }
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  return Json(true);
}

OpResult list_teachers(Repository& repository) {
  auto rows = query_rows(repository.db(), "SELECT * FROM teachers ORDER BY name COLLATE NOCASE");
  if (!rows) return error_result(rows.error());
  // Each teacher costs a further query for the links besides the qualification lookup. The first
  // failure ends the whole listing, so a partial list is never answered.
  for (Json& teacher : *rows) {
    if (auto listed = list_qualifications(repository, teacher); !listed) return error_result(listed.error());
    auto links = query_rows(repository.db(), "SELECT subject_id FROM teacher_subjects WHERE teacher_id=?",
                            {string_member(teacher, "id")});
    if (!links) return error_result(links.error());
    // Starts as an array because a default Json is null; a teacher without links thus gets an
    // empty list.
    Json subject_ids = Json::array();
    for (const Json& link : *links) subject_ids.push_back(link.value("subject_id", Json(nullptr)));
    teacher["subject_ids"] = std::move(subject_ids);
  }
  return Json(std::move(*rows));
}

}  // namespace quill
