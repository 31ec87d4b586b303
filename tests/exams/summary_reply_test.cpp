// The summary's reply text, byte for byte, over a database that holds every result status, every
// band edge, snapshot names that changed between exams, archived exams of both states, texts that
// need escaping or are not valid UTF-8, and a percentage small enough to be written with an
// exponent. The stored replies were written by the summary that built a JSON tree and dumped it;
// the page reads these bytes, so any change in them has to be a deliberate one.
//
// QUILLSTEAD_WRITE_SUMMARY_REPLIES=1 rewrites the stored replies from the current build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "exams/analytics.h"
#include "exams/exam_fixture.h"
#include "support/page_reply.h"

namespace quill::testing {
namespace {

// One reply per line, in the order of the cases array. The path points into the source tree, so a
// rewrite changes the file kept there.
const char* const kRepliesFile = QUILLSTEAD_SOURCE_DIR "/tests/exams/summary_replies.golden";

class SummaryReply : public ExamFixture {
 protected:
  // Rows are written with fixed ids and dates, because generated ones would differ from run to run
  // and could not match stored bytes. Direct SQL also allows combinations the tests need at once,
  // such as an archived draft.
  void SetUp() override {
    ExamFixture::SetUp();
    sql("UPDATE settings SET value='00000000-0000-4000-8000-000000000001' WHERE key='installation_id'");
    sql("INSERT OR REPLACE INTO settings(key,value) VALUES('institute_name','Ulvara \"Academy\"')");
    // Only the first element spells out its type; the braces after it take the same one. The ids
    // run against the order of insertion and of the names, so a wrong sort key shows in the reply.
    for (const auto& [id, name] : {std::pair{"sub-b", "Maths"}, {"sub-a", "Science"}}) {
      sql("INSERT INTO subjects(id,name,created_at,updated_at) VALUES(?,?,'','')", {id, name});
    }
    for (const auto& [id, name] : {std::pair{"tch-2", "Ms Perera"}, {"tch-1", "Mr Silva"}, {"tch-3", "Ms \"Q\" \\ B"}}) {
      sql("INSERT INTO teachers(id,name,email,phone,created_at,updated_at) VALUES(?,?,'','','','')", {id, name});
    }
    sql("INSERT INTO classes(id,name,created_at,subject_id,instructor_id) VALUES('cls-m','Maths 10','','sub-b','tch-2')");
    sql("INSERT INTO classes(id,name,created_at,subject_id,instructor_id) VALUES('cls-s','Science\n10','','sub-a','tch-1')");
    // Names that strain the text writer: a tab, valid three-byte UTF-8, bytes that are never valid
    // with a sequence cut short at the end, and control characters. The length 11 in the last one
    // counts ten characters plus the literal's closing NUL, so that string ends in a zero byte.
    const std::pair<const char*, std::string> students[] = {
        {"stu-1", "Ann"},          {"stu-2", "Ben"},
        {"stu-3", "Chandi\tTab"},  {"stu-4", "\xE0\xB7\x81\xE0\xB7\x8F\xE0\xB6\xB1\xE0\xB7\x92"},
        {"stu-5", "Bad\xFF\xC0name\xE0\xB7"}, {"stu-6", std::string("Ctl\x01\x1f\x7f\b\f\r/", 11)},
    };
    for (const auto& [id, name] : students) {
      sql("INSERT INTO students(id,name,card_code,created_at) VALUES(?,?,?,'')", {std::string(id), name, std::string(id)});
    }
    // Ids sort differently from dates, so groups (by id) and rows (by date) come in other orders.
    exam("ex-9", "Term 1", "cls-m", "sub-b", "Maths", "tch-2", "Ms Perera", "2025-03-10", "2025", 10000, "published", 0);
    // Same class and subject id as ex-9, but another subject name and teacher. This is the case of
    // snapshot names that changed between exams.
    exam("ex-3", "Term 2", "cls-m", "sub-b", "Mathematics", "tch-3", "Ms \"Q\" \\ B", "2025-06-10", "2025", 6000,
         "published", 0);
    exam("ex-5", "Old science", "cls-s", "sub-a", "Science", "tch-1", "Mr Silva", "2024-11-05", "2024", 2000,
         "published", 1);
    // The huge maximum is there for the tiny percentage: 1 mark of 1000000000 is 0.0000001
    // percent, or 1e-07.
    exam("ex-8", "Huge", "cls-s", "sub-a", "Science", "tch-1", "Mr Silva", "2025-01-15", "2025/26", 1000000000,
         "published", 0);
    exam("ex-1", "Draft", "cls-m", "sub-b", "Maths", "tch-2", "Ms Perera", "2025-07-01", "2025", 100, "draft", 0);
    exam("ex-7", "Shelved", "cls-s", "sub-a", "Science", "tch-1", "Mr Silva", "2025-01-01", "2025", 100, "draft", 1);

    // Band edges: 19.99, 20, 39.95, 60, 79.98.., 80, 0 and 100; absent, exempt and not entered.
    result("ex-9", "stu-1", 4500);
    result("ex-9", "stu-2", "absent");
    // 1999 of 10000 is 19.99 percent, just below the edge that the next row meets with exactly 20.
    result("ex-9", "stu-3", 1999);
    result("ex-9", "stu-4", 2000);
    result("ex-9", "stu-5", "exempt");
    result("ex-9", "stu-6", 8000);
    result("ex-3", "stu-1", 4550);
    result("ex-3", "stu-2", 6000);
    result("ex-3", "stu-3", "not_entered");
    // A plain 0 would convert equally well to an integer and to a null pointer, making the call
    // ambiguous between the two overloads of result.
    result("ex-3", "stu-4", std::int64_t{0});
    result("ex-3", "stu-5", 2000);
    // 4799 of 6000 is 79.983 percent, which rounds to 80 at one decimal and must still fall below
    // the 80 edge.
    result("ex-3", "stu-6", 4799);
    result("ex-5", "stu-1", 1000);
    // 799 of 2000 is 39.95 percent, another value that rounding to one decimal could push up to
    // 40.
    result("ex-5", "stu-3", 799);
    result("ex-5", "stu-4", "absent");
    result("ex-5", "stu-6", 1200);
    result("ex-8", "stu-2", 1);
    result("ex-8", "stu-3", 123456789);
    result("ex-8", "stu-1", "exempt");
    result("ex-1", "stu-1", 50);
    result("ex-1", "stu-2", "not_entered");
    result("ex-1", "stu-4", "not_entered");
    result("ex-1", "stu-5", "exempt");
    result("ex-7", "stu-1", "not_entered");

    int visit = 0;
    // The visits of stu-1 cover both classes and lie on either side of 2025-03-05, the from date
    // used in one of the cases. The counter gives each row its own id.
    for (const auto& [student, class_id, date] : {std::tuple{"stu-1", "cls-m", "2025-03-01"},
                                                  {"stu-1", "cls-m", "2025-06-01"},
                                                  {"stu-1", "cls-s", "2024-11-01"},
                                                  {"stu-1", "cls-s", "2025-01-15"},
                                                  {"stu-2", "cls-m", "2025-03-01"},
                                                  {"stu-5", "cls-m", "2025-03-02"}}) {
      sql("INSERT INTO attendance VALUES(?,?,?,?,?)", {"visit-" + std::to_string(++visit), std::string(student),
                                                       std::string(class_id), std::string(date),
                                                       std::string(date) + "T08:00:00+00:00"});
    }
  }

  // The insert names no columns, so its values must match the exams table in number and order.
  // Adding a column to that table breaks it until a value is added here.
  void exam(const char* id, const char* title, const char* class_id, const char* subject_id, const char* subject_name,
            const char* teacher_id, const char* teacher_name, const char* date, const char* year, std::int64_t max,
            const char* state, std::int64_t archived) {
    sql("INSERT INTO exams VALUES(?,?,?,?,?,?,?,?,?,?,'',?,?,1,0)",
        {std::string(id), std::string(title), std::string(class_id), std::string(subject_id),
         std::string(subject_name), std::string(teacher_id), std::string(teacher_name), std::string(date),
         std::string(year), max, std::string(state), archived});
  }

  // Overloaded on the last argument: a number stores a scored result, a text stores that status
  // with NULL marks.
  void result(const char* exam_id, const char* student_id, std::int64_t marks) {
    sql("INSERT INTO exam_results VALUES(?,?,'scored',?)", {std::string(exam_id), std::string(student_id), marks});
  }
  void result(const char* exam_id, const char* student_id, const char* status) {
    sql("INSERT INTO exam_results VALUES(?,?,?,NULL)", {std::string(exam_id), std::string(student_id), std::string(status)});
  }

  // The reply's text as the page receives it inside {"ok":…}, or the error envelope.
  std::string reply(const std::string& method, const Json& input) {
    // A refusal becomes text as well, so the inputs that fail are compared with the stored file
    // just like those that succeed.
    auto answer = call(method, input);
    return answer ? page_text(*answer) : "error: " + answer.error();
  }
};

TEST_F(SummaryReply, RepliesAreTheStoredBytes) {
  struct Case {
    const char* method;
    Json input;
  };
  // Replies are matched to stored lines by position, so inserting or moving a case shifts all
  // lines after it and calls for a rewrite of the file. Besides ordinary filters, the list holds a
  // date that does not exist, a range after the last exam, an extra nested key, and inputs that
  // are not objects.
  const Case cases[] = {
      {"academicSummary", nullptr},
      {"academicSummary", Json::object()},
      {"academicSummary", Json{{"studentId", "stu-1"}}},
      {"academicSummary", Json{{"studentId", "stu-1"}, {"subjectId", "sub-b"}, {"from", "2025-03-05"}}},
      {"academicSummary", Json{{"studentId", "stu-5"}}},
      {"academicSummary", Json{{"status", "scored"}}},
      {"academicSummary", Json{{"status", "not_entered"}}},
      {"academicSummary", Json{{"academicYear", "2024"}}},
      {"academicSummary", Json{{"academicYear", "2025/26"}, {"teacherId", "tch-1"}}},
      {"academicSummary", Json{{"classId", "cls-m"}, {"to", "2025-06-30"}, {"teacherId", ""}, {"x", {1, {{"y", "\u00e9"}}}}}},
      {"academicSummary", Json{{"examId", "ex-1"}}},
      {"academicSummary", Json{{"from", "2025-01-01"}, {"to", "2025-01-31"}}},
      {"academicSummary", Json{{"from", "2026-01-01"}}},
      {"academicSummary", Json{{"from", "2025-02-30"}}},
      {"academicSummary", Json("text")},
      {"academicSummary", Json(5)},
      {"academicCsv", nullptr},
      {"academicCsv", Json{{"studentId", "stu-1"}}},
  };
  std::vector<std::string> replies;
  for (const Case& c : cases) replies.push_back(reply(c.method, c.input));

  // The summary the CSV report reads is built as a tree; dumped, it is the reply's text.
  for (const Case& c : cases) {
    if (std::string_view(c.method) != "academicSummary") continue;
    // Both forms are built from the repository taken here, so they read the same data. It is
    // released at the end of each pass.
    auto repository = lock_repository(*state_);
    ASSERT_TRUE(repository.has_value());
    auto value = academic_summary_value(**repository, c.input);
    auto text = academic_summary(**repository, c.input);
    // Fatal, because the block below reads both results once value is known to be present.
    ASSERT_EQ(value.has_value(), text.has_value()) << c.input.dump();
    if (value) {
      // With its default settings dump() throws on invalid UTF-8, so any such name has to be
      // repaired before it enters the tree.
      EXPECT_EQ(value->dump(), page_text(*text)) << c.input.dump();
    }
  }

  // Only the presence of the variable counts, so setting it to 0 also rewrites the file. The
  // comparison of tree and text has already run by then.
  if (std::getenv("QUILLSTEAD_WRITE_SUMMARY_REPLIES") != nullptr) {
    std::ofstream out(kRepliesFile, std::ios::binary);
    // The newline separates replies, so a reply must not contain a raw one: it would be read back
    // as two lines and the count below would no longer match.
    for (const std::string& text : replies) out << text << '\n';
    GTEST_SKIP() << "stored replies rewritten";
  }
  // Binary in both directions, so that no platform translates line ends and the bytes stay as
  // written.
  std::ifstream in(kRepliesFile, std::ios::binary);
  ASSERT_TRUE(in) << kRepliesFile;
  std::vector<std::string> stored;
  for (std::string line; std::getline(in, line);) stored.push_back(line);
  // Fatal, because the loop indexes stored by the positions in replies.
  ASSERT_EQ(stored.size(), replies.size());
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(replies[i], stored[i]) << cases[i].method << " " << cases[i].input.dump();
  }
}

}  // namespace
}  // namespace quill::testing
