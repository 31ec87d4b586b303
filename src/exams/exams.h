#pragma once
// Exams of a class, their rosters of results and the audited change guard every change goes
// through. Marks are integer hundredths of a mark ("mark units").
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"
#include "exams/input.h"

namespace quill {

inline constexpr std::int64_t kMaxMarkUnits = 100'000'000;
inline constexpr std::size_t kMaxResultsPerBatch = 5000;

// Value equality that also requires the same JSON type: the integer 2 equals neither 2.0 nor "2"
// (a plain == on nlohmann::json treats 2 and 2.0 as equal).
[[nodiscard]] bool same_json_value(const Json& a, const Json& b);

// The exam's results with the students' current names, by name; an unknown exam gives [].
[[nodiscard]] OpResult exam_roster(Repository& repository, std::string_view exam_id);

// The stored exam that a change may start from: the id check, the record, the caller's revision,
// then the archive flag (so a stale copy of an archived exam is answered with the conflict).
[[nodiscard]] OpResult load_exam_for_change(Repository& repository, const exams::ExamChange& change);

// Raises the revision and sets the structure lock once any result is resolved (never clears it).
[[nodiscard]] std::expected<void, std::string> bump_exam_revision(Repository& repository, const std::string& exam_id);

// One audit row: the signed-in actor, the time, the reason and the compact JSON before and after.
[[nodiscard]] std::expected<void, std::string> record_exam_audit(Repository& repository, const std::string& exam_id,
                                                   const std::string& reason, const Json& before, const Json& after);

// saveExam: creates or edits an exam; answers the stored row.
[[nodiscard]] OpResult save_exam(Repository& repository, const Json& input);

// saveExamMarks: one all-or-nothing batch of results; answers the exam row after the change.
[[nodiscard]] OpResult save_exam_marks(Repository& repository, const Json& input);

// The own steps of addExamStudent, publishExam and archiveExam, run inside the router's shared
// guarded change.
[[nodiscard]] std::expected<void, std::string> add_exam_student(Repository& repository, const Json& stored,
                                                  const exams::RosterAddition& input);
[[nodiscard]] std::expected<void, std::string> publish_exam(Repository& repository, const std::string& exam_id);
[[nodiscard]] std::expected<void, std::string> archive_exam(Repository& repository, const std::string& exam_id);

}  // namespace quill
