#pragma once
// How the exam operations read their JSON input and write the JSON they store. Each operation
// reads its input once, where it starts, into the values below; the checks that follow work on
// those in the order each operation gives them. A member read as text is its text when the page
// sent a JSON string and the empty text otherwise, so a missing member and one of another JSON
// type are refused alike; a member whose JSON type the checks judge is kept as sent.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quill::exams {

// The exam a change names, the revision the page last read (absent when not sent) and the
// reason given for changing a published exam.
struct ExamChange {
  std::string id;
  std::optional<Json> revision;
  std::string reason;
};

// saveExam.
struct ExamDraft {
  ExamChange change;
  // "id" when it was sent as a string; none or empty makes a new exam.
  std::optional<std::string> given_id;
  std::string title;
  std::string exam_date;
  std::string academic_year;
  std::optional<Json> max_mark_units;
  std::string class_id;
  std::string description;
};

// One entry of a marks batch.
struct ResultEntry {
  std::string student_id;
  std::string status;
  std::optional<Json> mark_units;
};

// saveExamMarks: the entries when "results" is a list of 1 to `max_results` items, none otherwise.
struct MarksBatch {
  ExamChange change;
  std::optional<std::vector<ResultEntry>> results;
};

// addExamStudent.
struct RosterAddition {
  ExamChange change;
  std::string student_id;
};

// academicSummary and academicCsv: the date range and the equality filters, by input member.
struct SummaryFilters {
  std::string from;
  std::string to;
  // (result column, value) for each equality filter sent with a non-empty value, in a fixed order.
  std::vector<std::pair<std::string_view, std::string>> equal;
  std::string student_id;
};

ExamChange read_exam_change(const Json& input);
ExamDraft read_exam_draft(const Json& input);
MarksBatch read_marks_batch(const Json& input, std::size_t max_results);
RosterAddition read_roster_addition(const Json& input);
SummaryFilters read_summary_filters(const Json& input);

}  // namespace quill::exams
