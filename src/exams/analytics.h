#pragma once
// The owner's analysis of published results: one query over every result, filtered in memory,
// with mean, median, a five-band distribution and counts overall, per exam, per subject and per
// teacher, the pending draft entries and the chosen student's attendance.
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// AcademicSummary for the filters in `input`; reads only. The summary is answered as its JSON text
// (json_text_reply), written straight from the result rows.
[[nodiscard]] OpResult academic_summary(Repository& repository, const Json& input);
// The same summary built as a tree of values, for the CSV report that reads it.
[[nodiscard]] OpResult academic_summary_value(Repository& repository, const Json& input);

// ResultMetrics over result rows (their percentage, status, student_id and exam_id members).
Json result_metrics(const std::vector<const Json*>& rows);
Json result_metrics(const Json& rows);

// Ascending IEEE 754 total order, stable (-0 before +0).
void sort_percentages(std::vector<double>& values);

}  // namespace quill
