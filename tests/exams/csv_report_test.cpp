// The academic CSV report: cell encoding, number formats and the report built from a database.
#include <gtest/gtest.h>

#include "exams/csv_report.h"
#include "exams/exam_fixture.h"

namespace quill::testing {
namespace {

// The three bytes of the UTF-8 byte order mark, by which spreadsheet programs recognise the
// encoding.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The report without its byte order mark, split at every CRLF (the text must end with one).
std::vector<std::string> lines_of(const std::string& csv) {
  // EXPECT is used because GoogleTest's ASSERT macros return without a value and cannot be used in
  // a function that returns a vector.
  EXPECT_TRUE(csv.starts_with(kBom));
  EXPECT_TRUE(csv.ends_with("\r\n"));
  std::vector<std::string> lines;
  std::size_t at = kBom.size();
  while (at < csv.size()) {
    // Only the pair CR LF ends a line, so a lone line feed inside a quoted cell stays part of its
    // line. A CR LF inside a cell would be split, so callers must not feed one in.
    const std::size_t end = csv.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(csv.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A cell that starts with =, +, -, @, tab, CR or LF gets an apostrophe in front, so that a
// spreadsheet shows it as text. Only the first character counts: " =1" and "a=b" stay as they are.
// Inner quotes are then doubled and the whole cell is quoted.
TEST(CsvCell, DefusesFormulaStartsDoublesQuotesAndQuotesEverything) {
  struct Case {
    std::string text;
    std::string cell;
  };
  const Case cases[] = {
      {"", R"c("")c"},
      {"plain", R"c("plain")c"},
      {"=SUM(A1)", R"c("'=SUM(A1)")c"},
      {"+1", R"c("'+1")c"},
      {"-2", R"c("'-2")c"},
      {"@cmd", R"c("'@cmd")c"},
      {"\tx", "\"'\tx\""},
      {"\rx", "\"'\rx\""},
      {"\nx", "\"'\nx\""},
      {" =1", R"c(" =1")c"},
      {"a=b", R"c("a=b")c"},
      {R"c(say "hi")c", R"c("say ""hi""")c"},
      {R"c(="x")c", R"c("'=""x""")c"},
      {"two\nlines", "\"two\nlines\""},
      {"\xE0\xB6\x85", "\"\xE0\xB6\x85\""},
  };
  for (const Case& c : cases) EXPECT_EQ(csv_cell(c.text), c.cell) << c.text;
}

// Multiples of one eighth are stored exactly and can be true ties: 12.375 lies midway between
// 12.37 and 12.38 and goes to the even 8, while 0.625 goes down to 0.62. Other decimals are
// rounded from the stored binary value, which may lie just to either side of the tie.
TEST(TwoDecimals, RoundsTheExactValueWithTiesToEven) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {12.125, "12.12"},  // an exact tie: to the even digit
      {12.375, "12.38"},
      {0.125, "0.12"},
      {0.625, "0.62"},
      {2.675, "2.67"},  // stored just below 2.675
      {1.005, "1.00"},  // stored just below 1.005
      {75.83333333333333, "75.83"},
      {62.5, "62.50"},
      {100.0, "100.00"},
      {0.0, "0.00"},
      {0.005, "0.01"},  // stored just above 0.005
      {1000000.0, "1000000.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(two_decimals(c.value), c.text) << c.value;
}

TEST(AcademicCsv, ASummaryWithoutResultsHasTheFiveFixedLines) {
  const Json summary{{"attendance", Json::array()},
                     {"filters", Json{{"academicYear", "2025"}, {"classId", ""}}},
                     {"generated_at", "2025-06-01T10:00:00+00:00"},
                     {"groups", Json::array()},
                     {"institute", Json{{"instituteName", "=Ulvara \"Institute\""}}},
                     {"rows", Json::array()}};
  // With no rows, groups or attendance only the fixed lines remain. The filters are written as
  // JSON text in a single cell, which is why each quote in them is doubled.
  const std::string csv = academic_csv(summary);
  EXPECT_EQ(csv,
            std::string(kBom) +
                "\"Institute\",\"'=Ulvara \"\"Institute\"\"\"\r\n"
                "\"Generated\",\"2025-06-01T10:00:00+00:00\"\r\n"
                "\"Filters\",\"{\"\"academicYear\"\":\"\"2025\"\",\"\"classId\"\":\"\"\"\"}\"\r\n"
                "\"Metric definition\",\"Arithmetic mean of scored percentages; absent, exempt and missing excluded. "
                "Different exams are not equivalent assessments.\"\r\n"
                "\"Student\",\"Class\",\"Subject\",\"Teacher at exam\",\"Exam\",\"Date\",\"Academic year\",\"Status\","
                "\"Marks\",\"Maximum\",\"Percentage\"\r\n");
  // The other members are left out here, so the report must cope without them. Null filters are
  // written as the word null, in the third line.
  EXPECT_EQ(lines_of(academic_csv(Json{{"filters", nullptr}}))[2], R"c("Filters","null")c");
}

using CsvReport = ExamFixture;

TEST_F(CsvReport, ResultSummaryAndAttendanceLinesFromTheDatabase) {
  const std::string class_id = add_ready_class("Maths");
  const std::string formula = add_enrolled_student("=SUM(A1)", class_id);
  const std::string quoted = add_enrolled_student("Nimal \"Nim\" Perera", class_id);
  const std::string away = add_enrolled_student("Zara\nSecond line", class_id);
  Json input = exam_input(class_id, "-Mid-term");
  // Marks are held in hundredths: a maximum of 2000 units prints as 20.00, and 1250 units print as
  // 12.50, which is 62.50 percent.
  input["maxMarkUnits"] = 2000;
  Json exam = ok("saveExam", input);
  exam = ok("saveExamMarks",
            change(exam, Json{{"results", Json::array({Json{{"studentId", formula}, {"status", "scored"}, {"markUnits", 1250}},
                                                      Json{{"studentId", quoted}, {"status", "scored"}, {"markUnits", 1}},
                                                      Json{{"studentId", away}, {"status", "absent"}}})}}));
  exam = ok("publishExam", change(exam));
  Json unscored = ok("saveExam", exam_input(class_id, "@Quiz"));
  unscored = ok("saveExamMarks", change(unscored, Json{{"results", Json::array({Json{{"studentId", formula}, {"status", "exempt"}}})}}));
  // Leaves the quiz with the single exempt row, so its summary line can show one exempt and zeros
  // elsewhere.
  sql("DELETE FROM exam_results WHERE exam_id=? AND student_id!=?", {unscored["id"].get<std::string>(), formula});
  ok("publishExam", change(unscored));
  sql("INSERT INTO attendance VALUES('a1',?,?,'2025-05-02','2025-05-02T08:00:00+00:00')", {formula, class_id});

  Json filters{{"studentId", formula}};
  Json answer = ok("academicCsv", filters);
  ASSERT_TRUE(answer.is_string());
  const std::vector<std::string> lines = lines_of(answer.get<std::string>());
  // Five fixed lines, two result lines, two exam summaries and one attendance line, in that order.
  ASSERT_EQ(lines.size(), 5u + 2u + 2u + 1u);
  EXPECT_EQ(lines[0], R"c("Institute","Quillstead")c");
  EXPECT_EQ(lines[2], "\"Filters\",\"{\"\"studentId\"\":\"\"" + formula + "\"\"}\"");
  // Same date: "-Mid-term" sorts before "@Quiz".
  EXPECT_EQ(lines[5], R"c("'=SUM(A1)","Maths","Maths subject","Maths teacher","'-Mid-term","2025-05-20","2025","scored","12.50","20.00","62.50")c");
  // An exempt row leaves the marks and the percentage blank, but still prints the maximum of
  // 100.00.
  EXPECT_EQ(lines[6], R"c("'=SUM(A1)","Maths","Maths subject","Maths teacher","'@Quiz","2025-05-20","2025","exempt","","100.00","")c");
  EXPECT_EQ(lines[9], R"c("Attendance","Maths","2025-05-02")c");

  // Summary lines carry the figures as the reply JSON writes them, one per exam in id order.
  std::vector<std::string> summaries(lines.begin() + 7, lines.begin() + 9);
  // Exam ids are random, so the test works out which of the two summaries comes first instead of
  // assuming it.
  const bool mid_first = exam["id"].get<std::string>() < unscored["id"].get<std::string>();
  EXPECT_EQ(summaries[mid_first ? 0 : 1],
            R"c("Exam summary","'-Mid-term","Mean %","62.5","Median %","62.5","Scored","1","Absent","0","Exempt","0")c");
  EXPECT_EQ(summaries[mid_first ? 1 : 0],
            R"c("Exam summary","'@Quiz","Mean %","null","Median %","null","Scored","0","Absent","0","Exempt","1")c");

  // The whole class: the quoted name, the line break kept inside its quotes, tiny marks.
  const std::string all = ok("academicCsv", nullptr).get<std::string>();
  // One unit of 2000 is 0.01 marks and 0.05 percent, the smallest score the exam allows above
  // zero.
  EXPECT_NE(all.find(R"c("Nimal ""Nim"" Perera","Maths","Maths subject","Maths teacher","'-Mid-term","2025-05-20","2025","scored","0.01","20.00","0.05")c"),
            std::string::npos);
  EXPECT_NE(all.find("\"Zara\nSecond line\",\"Maths\""), std::string::npos);
  EXPECT_NE(all.find(R"c("absent","","20.00","")c"), std::string::npos);
  // Two scores, 62.5 and 0.05, give a mean and median of 62.55 / 2 = 31.275. The absent student is
  // counted but left out of both.
  EXPECT_NE(all.find(R"c("Exam summary","'-Mid-term","Mean %","31.275","Median %","31.275","Scored","2","Absent","1","Exempt","0")c"),
            std::string::npos);
}

}  // namespace
}  // namespace quill::testing
