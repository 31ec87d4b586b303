/*
 * Turns the summary tree into lines of plain text cells, then writes them all out in one pass.
 * academic_csv gathers the lines in a fixed order: heading lines, column titles, result rows, exam
 * summaries, attendance. The lookups tolerate absent members, so an incomplete summary gives blank
 * or null cells instead of a failure. Quoting happens only in the final loop, so the gathered
 * cells must stay unescaped.
 */
#include "exams/csv_report.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "core/compact_json.h"
#include "exams/input.h"

namespace quill {
namespace {

using Line = std::vector<std::string>;

constexpr std::string_view kMetricDefinition =
    "Arithmetic mean of scored percentages; absent, exempt and missing excluded. Different exams are not "
    "equivalent assessments.";

// Answers a shared null when the key is absent or the value is not an object, so lookups can be
// nested. Otherwise the result refers into the argument, which must outlive it.
const Json& member_of(const Json& object, std::string_view key) {
  static const Json missing;
  if (!object.is_object()) return missing;
  const auto it = object.find(key);
  return it == object.end() ? missing : *it;
}

std::string text_cell(const Json& object, std::string_view key) {
  const Json& value = member_of(object, key);
  return value.is_string() ? value.get<std::string>() : std::string();
}

// Units are hundredths: 7550 gives 75.50, and null marks give a blank cell. The unsigned branch
// keeps values above the signed 64-bit range from turning negative.
std::string hundredths_cell(const Json& object, std::string_view key) {
  const Json& value = member_of(object, key);
  if (!value.is_number_integer()) return {};
  const double units = value.is_number_unsigned() ? static_cast<double>(value.get<std::uint64_t>())
                                                  : static_cast<double>(value.get<std::int64_t>());
  return two_decimals(units / 100.0);
}

std::string percentage_cell(const Json& row) {
  const Json& value = member_of(row, "percentage");
  return value.is_number() ? two_decimals(value.get<double>()) : std::string();
}

// A figure as the reply JSON carries it: 75.0, 66.66666666666667, null, 3.
std::string figure_cell(const Json& metrics, std::string_view key) { return compact_json(member_of(metrics, key)); }

const Json& array_of(const Json& summary, std::string_view key) {
  static const Json empty = Json::array();
  const Json& value = member_of(summary, key);
  return value.is_array() ? value : empty;
}

}  // namespace

std::string two_decimals(double value) {
  // The largest double has 309 digits before the point; with sign, point and two decimals it needs
  // 313 characters, so 400 is enough.
  char text[400];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  if (written.ec != std::errc()) return {};
  return std::string(text, written.ptr);
}

std::string csv_cell(std::string_view text) {
  std::string cell = "\"";
  if (!text.empty()) {
    // Only the first character decides: =1+1 gets an apostrophe, 1=1 does not. Negative numbers
    // passed as text get one too.
    switch (text.front()) {
      case '=':
      case '+':
      case '-':
      case '@':
      case '\t':
      case '\r':
      case '\n':
        cell += '\'';
        break;
      default:
        break;
    }
  }
  for (char c : text) {
    if (c == '"') cell += '"';
    cell += c;
  }
  cell += '"';
  return cell;
}

std::string academic_csv(const Json& summary) {
  std::vector<Line> lines;
  lines.push_back({"Institute", text_cell(member_of(summary, "institute"), "instituteName")});
  lines.push_back({"Generated", text_cell(summary, "generated_at")});
  lines.push_back({"Filters", compact_json(member_of(summary, "filters"))});
  lines.push_back({"Metric definition", std::string(kMetricDefinition)});
  lines.push_back({"Student", "Class", "Subject", "Teacher at exam", "Exam", "Date", "Academic year", "Status", "Marks",
                   "Maximum", "Percentage"});
  for (const Json& row : array_of(summary, "rows")) {
    lines.push_back({text_cell(row, "student_name"), text_cell(row, "class_name"), text_cell(row, "subject_name"),
                     text_cell(row, "teacher_name"), text_cell(row, "title"), text_cell(row, "exam_date"),
                     text_cell(row, "academic_year"), text_cell(row, "status"), hundredths_cell(row, "mark_units"),
                     hundredths_cell(row, "max_mark_units"), percentage_cell(row)});
  }
  // These lines hold label and value pairs and do not follow the column titles above.
  for (const Json& group : array_of(summary, "groups")) {
    const Json& metrics = member_of(group, "metrics");
    lines.push_back({"Exam summary", text_cell(member_of(group, "exam"), "title"), "Mean %", figure_cell(metrics, "mean"),
                     "Median %", figure_cell(metrics, "median"), "Scored", figure_cell(metrics, "scored"), "Absent",
                     figure_cell(metrics, "absent"), "Exempt", figure_cell(metrics, "exempt")});
  }
  for (const Json& visit : array_of(summary, "attendance")) {
    lines.push_back({"Attendance", text_cell(visit, "class_name"), text_cell(visit, "session_date")});
  }

  // Must precede the first quote; without it some spreadsheets read non-ASCII names in a local
  // code page.
  std::string out = "\xEF\xBB\xBF";
  for (const Line& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i > 0) out += ',';
      out += csv_cell(line[i]);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace quill
