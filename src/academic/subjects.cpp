/*
 * Saves subject rows and answers queries about them. A save first decodes the whole input, then
 * validates each text field, and touches the table only when these checks have passed. It writes
 * with a single statement, so no transaction is opened, and answers with the row read back from
 * the table.
 */
#include "academic/subjects.h"

#include <array>

#include "academic/checks.h"
#include "core/input_text.h"
#include "db/field_checks.h"
#include "db/rows_reply.h"
#include "db/sql.h"
#include "platform/uuid.h"

namespace quill {
namespace {

constexpr std::array<MemberRule, 3> kSubjectMembers{{
    {"id", MemberType::Text},
    {"name", MemberType::Text},
    {"description", MemberType::Text},
}};
constexpr RecordShape kSubjectInput{"SubjectInput", kSubjectMembers};

}  // namespace

OpResult save_subject(Repository& repository, const Json& input, bool update) {
  if (auto decoded = decode_record(repository, input, kSubjectInput); !decoded) return error_result(decoded.error());
  auto name = validate_name(string_member(input, "name"), "Subject name", 120, true);
  if (!name) return error_result(name.error());
  auto description = validate_text(string_member(input, "description"), "Description", 2000, false);
  if (!description) return error_result(description.error());

  sqlite3* db = repository.db();
  std::string id;
  if (update) {
    id = string_member(input, "id");
    // The loaded row itself goes unused: this is the existence check. An UPDATE that matches no
    // row is not an error in SQLite, so an unknown id has to be refused here, before the write.
    if (auto stored = load_record(db, "subjects", id); !stored) return stored;
    auto updated = execute(db, "UPDATE subjects SET name=?,description=?,updated_at=? WHERE id=?",
                           {*name, *description, now_timestamp(repository), id});
    if (!updated) return error_result(academic_db_error(updated.error()));
  } else {
    id = new_uuid_v4();
    // Read once and bound twice, so a new row starts with created_at equal to updated_at.
    const std::string now = now_timestamp(repository);
    auto inserted = execute(db, "INSERT INTO subjects(id,name,description,created_at,updated_at) VALUES(?,?,?,?,?)",
                            {id, *name, *description, now, now});
    if (!inserted) return error_result(academic_db_error(inserted.error()));
  }
  return load_record(db, "subjects", id);
}

OpResult list_subjects(Repository& repository) {
  return query_rows_reply(repository.db(), "SELECT * FROM subjects ORDER BY name COLLATE NOCASE");
}

// Answers two flat lists, where each student row carries the class_id that ties it to an entry of
// the class list. A student enrolled in two classes of the subject therefore appears twice. An id
// that matches no subject is not refused; it gives two empty lists.
OpResult subject_details(Repository& repository, const Json& input) {
  const auto member = input.is_object() ? input.find("id") : input.end();
  if (!input.is_object() || member == input.end() || !member->is_string()) {
    return error_result("Subject ID is required.");
  }
  const std::string id = member->get<std::string>();
  sqlite3* db = repository.db();
  // The LEFT JOIN keeps a class that has no matching teacher, with null for instructor, email and
  // phone. Ordering by id as well gives classes of the same name a fixed order.
  auto classes = query_rows(db,
                            "SELECT c.id AS id,c.name AS name,t.name AS instructor,t.email AS email,t.phone AS phone FROM classes c "
                            "LEFT JOIN teachers t ON t.id=c.instructor_id WHERE c.subject_id=? "
                            "ORDER BY c.name COLLATE NOCASE,c.id",
                            {id});
  if (!classes) return error_result(classes.error());
  auto students = query_rows(db,
                             "SELECT e.class_id AS class_id,s.id AS id,s.name AS name,s.email AS email,s.phone AS phone FROM classes c "
                             "JOIN enrollments e ON e.class_id=c.id AND e.active=1 "
                             "JOIN students s ON s.id=e.student_id WHERE c.subject_id=? "
                             "ORDER BY s.name COLLATE NOCASE,s.id",
                             {id});
  if (!students) return error_result(students.error());
  return Json{{"classes", Json(std::move(*classes))}, {"students", Json(std::move(*students))}};
}

}  // namespace quill
