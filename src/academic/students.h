#pragma once
// Students: the people who attend classes, each with a card code made once when added.
#include <string>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// addStudent (update = false) and updateStudent: the student row.
[[nodiscard]] OpResult save_student(Repository& repository, const Json& input, bool update);
// setStudentActive (students = true) and setTeacherActive: {id, active} -> the record's row.
[[nodiscard]] OpResult set_person_active(Repository& repository, const Json& input, bool students);
// listStudents: every student, inactive ones included, by name.
[[nodiscard]] OpResult list_students(Repository& repository);

// 12 bytes from the secure random source as 24 upper-case hexadecimal characters.
[[nodiscard]] std::expected<std::string, std::string> new_card_code();

}  // namespace quill
