#pragma once
// Subjects: the fields of teaching that teachers are linked to and classes belong to.
#include "core/result.h"
#include "db/repository.h"

namespace quill {

// addSubject (update = false) and updateSubject: the subject row.
[[nodiscard]] OpResult save_subject(Repository& repository, const Json& input, bool update);
// listSubjects: every subject, by name.
[[nodiscard]] OpResult list_subjects(Repository& repository);
// subjectDetails: {classes, students} of the subject named by the input's `id`.
[[nodiscard]] OpResult subject_details(Repository& repository, const Json& input);

}  // namespace quill
