#pragma once
// Teachers: the people who may instruct classes, with the subjects they teach, a photo and their
// qualifications.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// addTeacher (update = false) and updateTeacher: the teacher row with `qualifications` and
// `subject_ids`.
[[nodiscard]] OpResult save_teacher(Repository& repository, const Json& input, bool update);
// setTeacherSubjects: {id, subjectIds} -> true.
[[nodiscard]] OpResult set_teacher_subjects(Repository& repository, const Json& input);
// listTeachers: every teacher by name, each with `qualifications` and `subject_ids`.
[[nodiscard]] OpResult list_teachers(Repository& repository);

// Replaces the teacher's subject links; refuses to drop a subject that a class the teacher
// instructs belongs to. Runs inside the caller's transaction.
[[nodiscard]] std::expected<void, std::string> replace_teacher_subjects(Repository& repository, std::string_view teacher_id,
                                                          const std::vector<std::string>& subject_ids);

}  // namespace quill
