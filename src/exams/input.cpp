/*
 * Turns the JSON input of the exam operations into plain structs, without reporting errors itself.
 * Text members are flattened to strings, while the revision and mark values stay as JSON, so that
 * later checks can still tell their types apart. The change header with id, revision and reason is
 * read by one function that the draft, batch and roster readers share.
 */
#include "exams/input.h"

#include "core/input_text.h"

#include <array>

namespace quill::exams {
namespace {

// Copies the member out, so the result does not depend on the lifetime of the input; an empty
// optional means that the member was not found.
[[nodiscard]] std::optional<Json> sent(const Json& input, std::string_view key) {
  const Json* value = json_member(input, key);
  return value == nullptr ? std::nullopt : std::optional<Json>(*value);
}

// The summary's equality filters: the input member and the result column it must equal, in the
// order they are applied.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kEqualityFilters{{
    {"academicYear", "academic_year"},
    {"classId", "class_id"},
    {"subjectId", "subject_id"},
    {"teacherId", "teacher_id"},
    {"examId", "exam_id"},
    {"studentId", "student_id"},
    {"status", "status"},
}};

}  // namespace

ExamChange read_exam_change(const Json& input) {
  return ExamChange{string_member(input, "id"), sent(input, "revision"), string_member(input, "reason")};
}

ExamDraft read_exam_draft(const Json& input) {
  ExamDraft draft;
  draft.change = read_exam_change(input);
  // Unlike change.id, this keeps "not sent as a string" apart from "sent as an empty string".
  if (const Json* id = json_member(input, "id"); id != nullptr && id->is_string()) draft.given_id = id->get<std::string>();
  draft.title = string_member(input, "title");
  draft.exam_date = string_member(input, "examDate");
  draft.academic_year = string_member(input, "academicYear");
  draft.max_mark_units = sent(input, "maxMarkUnits");
  draft.class_id = string_member(input, "classId");
  draft.description = string_member(input, "description");
  return draft;
}

MarksBatch read_marks_batch(const Json& input, std::size_t max_results) {
  MarksBatch batch{read_exam_change(input), std::nullopt};
  const Json* results = json_member(input, "results");
  // A missing, non-array, empty or oversized list leaves the results unset, so the caller cannot
  // tell these cases apart. An oversized list is not cut short: with a limit of 5000, 5001 entries
  // yield none.
  if (results == nullptr || !results->is_array() || results->empty() || results->size() > max_results) return batch;
  std::vector<ResultEntry> entries;
  entries.reserve(results->size());
  for (const Json& result : *results) {
    entries.push_back(
        ResultEntry{string_member(result, "studentId"), string_member(result, "status"), sent(result, "markUnits")});
  }
  batch.results = std::move(entries);
  return batch;
}

RosterAddition read_roster_addition(const Json& input) {
  return RosterAddition{read_exam_change(input), string_member(input, "studentId")};
}

SummaryFilters read_summary_filters(const Json& input) {
  SummaryFilters filters;
  filters.from = string_member(input, "from");
  filters.to = string_member(input, "to");
  for (const auto& [input_member, column] : kEqualityFilters) {
    std::string value = string_member(input, input_member);
    // An empty value adds no filter instead of one that matches empty columns. The column name is
    // a view into the constant table, so it stays valid after this returns.
    if (!value.empty()) filters.equal.emplace_back(column, std::move(value));
  }
  filters.student_id = string_member(input, "studentId");
  return filters;
}

}  // namespace quill::exams
