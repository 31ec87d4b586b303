// The figures of the results analysis and the summary built from a real database.
#include <gtest/gtest.h>

#include "exams/analytics.h"
#include "exams/exam_fixture.h"

namespace quill::testing {
namespace {

// Both ids have defaults, so rows built without them count as one student sitting one exam. Tests
// that count students or exams must pass their own.
Json scored(double percentage, const std::string& student = "s", const std::string& exam = "e") {
  return Json{{"percentage", percentage}, {"status", "scored"}, {"student_id", student}, {"exam_id", exam}};
}

// The percentage is null rather than left out, so such a row can reach a figure only through its
// status and its ids.
Json unscored(const char* status, const std::string& student = "s", const std::string& exam = "e") {
  return Json{{"percentage", nullptr}, {"status", status}, {"student_id", student}, {"exam_id", exam}};
}

TEST(ResultMetrics, NoRowsAndRowsWithoutPercentagesHaveNoMeanOrMedian) {
  EXPECT_EQ(result_metrics(Json::array()),
            Json::parse(R"({"absent":0,"distribution":[0,0,0,0,0],"exams":0,"exempt":0,"mean":null,"median":null,)"
                        R"("missing":0,"scored":0,"students":0})"));
  // Student "a" appears twice and all three rows share exam "e", so three rows make 2 students and
  // 1 exam. The status not_entered is counted under "missing".
  Json metrics = result_metrics(Json::array({unscored("absent", "a"), unscored("exempt", "b"), unscored("not_entered", "a")}));
  EXPECT_TRUE(metrics["mean"].is_null());
  EXPECT_TRUE(metrics["median"].is_null());
  EXPECT_EQ(metrics["absent"], 1);
  EXPECT_EQ(metrics["exempt"], 1);
  EXPECT_EQ(metrics["missing"], 1);
  EXPECT_EQ(metrics["scored"], 0);
  EXPECT_EQ(metrics["students"], 2);
  EXPECT_EQ(metrics["exams"], 1);
}

// With an even count the median is the mean of the two middle values after sorting: 10, 90, 30, 20
// becomes 10, 20, 30, 90, so (20 + 30) / 2 = 25, while the mean is 150 / 4 = 37.5.
TEST(ResultMetrics, MeanAndMedianOfOddAndEvenCounts) {
  struct Case {
    std::vector<double> values;
    double mean;
    double median;
  };
  const Case cases[] = {
      {{75.0}, 75.0, 75.0},
      {{60.0, 40.0}, 50.0, 50.0},
      {{10.0, 90.0, 30.0, 20.0}, 37.5, 25.0},
      {{100.0, 100.0 / 3, 200.0 / 3}, 66.66666666666667, 66.66666666666667},
  };
  for (const Case& c : cases) {
    Json rows = Json::array();
    for (double value : c.values) rows.push_back(scored(value));
    Json metrics = result_metrics(rows);
    // The comparison is exact, with no tolerance, so a change in how the figures are added or
    // divided can fail here in the last digit.
    EXPECT_EQ(metrics["mean"].get<double>(), c.mean);
    EXPECT_EQ(metrics["median"].get<double>(), c.median);
    EXPECT_EQ(metrics["scored"], c.values.size());
    // Reading through get<double>() would also accept an integer, so the type gets its own check:
    // a whole mean such as 75.0 must stay a floating-point number in the JSON.
    EXPECT_TRUE(metrics["mean"].is_number_float());
  }
}

TEST(ResultMetrics, SumsInSortedOrderSoRowOrderDoesNotChangeTheMean) {
  // Added in this order the large values swallow the small ones; sorted first they do not.
  const std::vector<double> values{1e16, 1.0, 1.0, -1e16, 1.0, 1.0};
  Json given = Json::array();
  for (double value : values) given.push_back(scored(value));
  Json reversed = Json::array();
  for (auto it = values.rbegin(); it != values.rend(); ++it) reversed.push_back(scored(*it));
  // Doubles near 1e16 lie 2 apart, so adding 1 may be lost or rounded up. Added from left to
  // right, the given order yields 2 and the reversed order 4. The two means can agree only if the
  // rows are put into one fixed order before they are summed.
  EXPECT_EQ(result_metrics(given)["mean"], result_metrics(reversed)["mean"]);
  std::vector<double> sorted = values;
  sort_percentages(sorted);
  double sum = 0;
  for (double value : sorted) sum += value;
  // Repeats the calculation by hand with the same sort, the same left-to-right sum and a division
  // by the count of six, so the result must match to the last bit.
  EXPECT_EQ(result_metrics(given)["mean"].get<double>(), sum / 6);
}

TEST(ResultMetrics, BandsAreFloorOfAFifthClampedToTheFiveBands) {
  struct Case {
    double percentage;
    std::size_t band;
  };
  const Case cases[] = {{0.0, 0},  {19.99, 0}, {20.0, 1}, {39.99, 1}, {40.0, 2},  {60.0, 3},
                        {79.99, 3}, {80.0, 4}, {100.0, 4}, {120.0, 4}, {-5.0, 0}, {-0.0, 0}};
  for (const Case& c : cases) {
    Json distribution = result_metrics(Json::array({scored(c.percentage)}))["distribution"];
    // Checks all five bands for each value, so a row counted twice or in a second band fails as
    // well as one in the wrong band.
    for (std::size_t band = 0; band < 5; ++band) {
      EXPECT_EQ(distribution[band], band == c.band ? 1 : 0) << c.percentage << " band " << band;
    }
  }
  EXPECT_EQ(result_metrics(Json::array({scored(0.0), scored(100.0)}))["distribution"], Json::parse("[1,0,0,0,1]"));
}

TEST(ResultMetrics, CountsDistinctStudentsAndExamsAndTotalOrderPutsNegativeZeroFirst) {
  // The absent row has no percentage but still counts towards the exams, which is why there are
  // three.
  Json metrics = result_metrics(Json::array({scored(50, "ann", "e1"), scored(60, "ann", "e2"), unscored("absent", "ann", "e3")}));
  EXPECT_EQ(metrics["students"], 1);
  EXPECT_EQ(metrics["exams"], 3);

  std::vector<double> values{0.0, -0.0, 3.0, -1.0};
  sort_percentages(values);
  EXPECT_EQ(values[0], -1.0);
  // 0.0 == -0.0 is true, so EXPECT_EQ could not tell the two zeros apart; only the sign bit shows
  // that -0.0 was placed before 0.0.
  EXPECT_TRUE(std::signbit(values[1]));
  EXPECT_FALSE(std::signbit(values[2]));
  EXPECT_EQ(values[3], 3.0);
}

// ---- the summary over a real database ----

// Two classes; published, draft, archived published and archived draft exams; attendance.
class Summary : public ExamFixture {
 protected:
  // The base SetUp must run first, because it signs in the owner and the exam operations refuse
  // anyone else. The data leaves five published rows: one for the science exam and two for each
  // maths term.
  void SetUp() override {
    ExamFixture::SetUp();
    maths_subject_ = add_subject("Maths");
    teacher_ = add_teacher("Ms Perera");
    maths_ = add_class("Maths 10", maths_subject_, teacher_);
    science_ = add_class("Science 10", add_subject("Science"), add_teacher("Mr Silva"));
    ann_ = add_enrolled_student("Ann", maths_);
    ben_ = add_enrolled_student("Ben", maths_);
    enroll(ann_, science_);

    // Ann's 4500 of 10000 units make exactly 45 percent; Ben is absent and so has no percentage.
    term1_ = exam(maths_, "Term 1", "2025-03-10", "2025", 10000,
                  {{ann_, "scored", 4500}, {ben_, "absent", nullptr}}, true);
    term2_ = exam(maths_, "Term 2", "2025-06-10", "2025", 6000, {{ann_, "scored", 4550}, {ben_, "scored", 6000}}, true);
    // Ben is left out of the entries, so his row stays not_entered. It is the one row that the
    // pending list should show.
    exam(maths_, "Draft", "2025-07-01", "2025", 100, {{ann_, "scored", 50}}, false);
    // Publishing has to come before archiving, since an archived exam refuses further changes.
    // Ann's 1000 of 2000 units make 50 percent.
    const Json old = exam(science_, "Old science", "2024-11-05", "2024", 2000, {{ann_, "scored", 1000}}, true);
    ok("archiveExam", change(old));
    // Ann's entry here is also not_entered, but the exam is archived, so it must stay out of the
    // pending list.
    const Json shelved = exam(science_, "Shelved", "2025-01-01", "2025", 100, {}, false);
    ok("archiveExam", change(shelved));

    attend(ann_, maths_, "2025-03-01");
    attend(ann_, maths_, "2025-06-01");
    attend(ann_, science_, "2024-11-01");
  }

  struct Entry {
    std::string student;
    const char* status;
    Json marks;
  };

  // Saves an exam, enters its marks and publishes it if asked. Each step raises the revision, so
  // the reply replaces `saved` before the next call; passing on an older copy would be refused as
  // a conflict.
  Json exam(const std::string& class_id, const char* title, const char* date, const char* year, int max,
            std::vector<Entry> entries, bool publish) {
    Json input = exam_input(class_id, title);
    input["examDate"] = date;
    input["academicYear"] = year;
    input["maxMarkUnits"] = max;
    Json saved = ok("saveExam", input);
    if (!entries.empty()) {
      Json results = Json::array();
      for (const Entry& e : entries) {
        Json result{{"studentId", e.student}, {"status", e.status}};
        // Null marks leave markUnits out of the request altogether instead of sending a null.
        if (!e.marks.is_null()) result["markUnits"] = e.marks;
        results.push_back(result);
      }
      saved = ok("saveExamMarks", change(saved, Json{{"results", results}}));
    }
    if (publish) saved = ok("publishExam", change(saved));
    return saved;
  }

  void attend(const std::string& student, const std::string& class_id, const char* date) {
    sql("INSERT INTO attendance VALUES(?,?,?,?,?)",
        {new_uuid_v4(), student, class_id, std::string(date), std::string(date) + "T08:00:00+00:00"});
  }

  // Keeps the order of the rows, so comparing with an expected list checks the sorting as well as
  // the selection.
  std::vector<std::string> titles(const Json& rows) {
    std::vector<std::string> out;
    for (const Json& row : rows) out.push_back(row["title"].get<std::string>() + "/" + row["student_name"].get<std::string>());
    return out;
  }

  std::string maths_subject_, teacher_, maths_, science_, ann_, ben_;
  // Kept as the publish step returned them; the tests use their ids to find groups and to filter.
  Json term1_, term2_;
};

using Titles = std::vector<std::string>;

// Rows run from the earliest exam date to the latest, with Ann before Ben within an exam. The
// archived science exam of 2024 therefore comes first, and neither draft appears.
TEST_F(Summary, PublishedRowsIncludingArchivedOnesCarryPercentagesAndFigures) {
  Json summary = ok("academicSummary", nullptr);
  EXPECT_EQ(titles(summary["rows"]),
            (Titles{"Old science/Ann", "Term 1/Ann", "Term 1/Ben", "Term 2/Ann", "Term 2/Ben"}));
  const Json& row = summary["rows"][1];
  EXPECT_EQ(row["percentage"], 45.0);
  EXPECT_EQ(row["mark_units"], 4500);
  EXPECT_EQ(row["class_name"], "Maths 10");
  EXPECT_EQ(row["subject_name"], "Maths");
  EXPECT_EQ(row["teacher_name"], "Ms Perera");
  EXPECT_EQ(row.size(), 18u);
  EXPECT_TRUE(summary["rows"][2]["percentage"].is_null());
  // Written as the same expression, marks * 100.0 / maximum, so that the rounding agrees and an
  // exact comparison holds.
  EXPECT_EQ(summary["rows"][3]["percentage"].get<double>(), 4550 * 100.0 / 6000);

  const Json& metrics = summary["metrics"];
  EXPECT_EQ(metrics["scored"], 4);
  EXPECT_EQ(metrics["absent"], 1);
  EXPECT_EQ(metrics["students"], 2);
  EXPECT_EQ(metrics["exams"], 3);
  // The percentages in order are 45, 50, 75.83 and 100, so the median is the mean of 50 and 75.83.
  // In the bands, 45 and 50 fall in band 2, 75.83 in band 3 and 100 in band 4.
  EXPECT_EQ(metrics["median"].get<double>(), (50.0 + 4550 * 100.0 / 6000) * 0.5);
  EXPECT_EQ(metrics["distribution"], Json::parse("[0,0,2,1,1]"));

  // Groups by exam id, subjects and teachers by their ids: byte order of the ids.
  ASSERT_EQ(summary["groups"].size(), 3u);
  EXPECT_LT(summary["groups"][0]["exam"]["exam_id"].get<std::string>(), summary["groups"][1]["exam"]["exam_id"].get<std::string>());
  for (const Json& group : summary["groups"]) {
    // The ids are generated afresh for each run, so a group's position varies and the group has to
    // be looked up by its exam id.
    if (group["exam"]["exam_id"] == term1_["id"]) {
      // The group's exam member carries a student name, that of the exam's first row. Ben's
      // absence is counted but does not pull the mean below Ann's 45.
      EXPECT_EQ(group["exam"]["student_name"], "Ann");
      EXPECT_EQ(group["metrics"]["mean"], 45.0);
      EXPECT_EQ(group["metrics"]["absent"], 1);
    }
  }
  ASSERT_EQ(summary["subjects"].size(), 2u);
  ASSERT_EQ(summary["teachers"].size(), 2u);
  for (const Json& subject : summary["subjects"]) {
    if (subject["id"] == maths_subject_) {
      // Two exams and not three: the maths draft is unpublished and adds nothing to the subject's
      // figures.
      EXPECT_EQ(subject["metrics"]["exams"], 2);
    }
  }
}

TEST_F(Summary, PendingHoldsOnlyUnenteredEntriesOfUnarchivedDrafts) {
  Json summary = ok("academicSummary", Json::object());
  EXPECT_EQ(titles(summary["pending"]), (Titles{"Draft/Ben"}));
  EXPECT_EQ(summary["pending"][0]["state"], "draft");
  // Pending rows obey the filters too. They have the status not_entered, so asking for scored rows
  // empties the list.
  EXPECT_TRUE(ok("academicSummary", Json{{"status", "scored"}})["pending"].empty());
}

// Filter text is compared untrimmed and whole, so " 2024" and the first eight characters of an id
// match nothing. An empty string, a number or null switches that filter off. Both date limits are
// inclusive: from and to on 2025-03-10 still find Term 1.
TEST_F(Summary, FiltersCompareExactTextAndIgnoreEmptyOrNonTextValues) {
  struct Case {
    Json filters;
    Titles rows;
  };
  const Case cases[] = {
      {Json{{"academicYear", "2024"}}, {"Old science/Ann"}},
      {Json{{"academicYear", " 2024"}}, {}},
      {Json{{"classId", ""}, {"academicYear", 2024}, {"teacherId", nullptr}},
       {"Old science/Ann", "Term 1/Ann", "Term 1/Ben", "Term 2/Ann", "Term 2/Ben"}},
      {Json{{"classId", maths_}, {"status", "scored"}}, {"Term 1/Ann", "Term 2/Ann", "Term 2/Ben"}},
      {Json{{"examId", term2_["id"]}, {"studentId", ben_}}, {"Term 2/Ben"}},
      {Json{{"subjectId", maths_subject_}, {"teacherId", teacher_}, {"status", "absent"}}, {"Term 1/Ben"}},
      {Json{{"from", "2025-03-10"}, {"to", "2025-03-10"}}, {"Term 1/Ann", "Term 1/Ben"}},
      {Json{{"from", "2025-03-11"}}, {"Term 2/Ann", "Term 2/Ben"}},
      {Json{{"to", "2025-03-09"}}, {"Old science/Ann"}},
      {Json{{"from", 20250101}, {"unknown", "x"}}, {"Old science/Ann", "Term 1/Ann", "Term 1/Ben", "Term 2/Ann", "Term 2/Ben"}},
      {Json{{"studentId", ann_.substr(0, 8)}}, {}},
  };
  for (const Case& c : cases) {
    Json summary = ok("academicSummary", c.filters);
    EXPECT_EQ(titles(summary["rows"]), c.rows) << c.filters.dump();
    // The reply repeats the filters as they were sent, including unknown keys and values that were
    // ignored.
    EXPECT_EQ(summary["filters"], c.filters);
  }
}

TEST_F(Summary, InputsThatAreNotObjectsApplyNoFilterAndAreEchoed) {
  for (const Json& input : {Json(nullptr), Json("2024"), Json(5), Json::array({"x"})}) {
    Json summary = ok("academicSummary", input);
    EXPECT_EQ(summary["rows"].size(), 5u);
    EXPECT_EQ(summary["filters"], input);
    // Attendance is listed only for a chosen student, and none of these inputs can choose one.
    EXPECT_TRUE(summary["attendance"].empty());
  }
}

// A date needs two-digit months and days and must exist in the calendar. Each date is checked
// before the range, so "bad" with a good end date reports an invalid date and not an invalid
// range.
TEST_F(Summary, DateFiltersMustBeRealDatesInOrder) {
  struct Case {
    Json filters;
    const char* error;
  };
  const Case cases[] = {
      {Json{{"from", "2025-02-30"}}, "VALIDATION: Invalid date."},
      {Json{{"from", "2025-3-01"}}, "VALIDATION: Invalid date."},
      {Json{{"from", "bad"}, {"to", "2025-01-01"}}, "VALIDATION: Invalid date."},
      {Json{{"to", "2025-13-01"}}, "VALIDATION: Invalid date."},
      {Json{{"from", "2025-03-02"}, {"to", "2025-03-01"}}, "VALIDATION: Invalid date range."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(err("academicSummary", c.filters), c.error) << c.filters.dump();
    EXPECT_EQ(err("academicCsv", c.filters), c.error) << c.filters.dump();
  }
}

TEST_F(Summary, AttendanceOfTheChosenStudentInClassesWithPublishedResults) {
  Json summary = ok("academicSummary", Json{{"studentId", ann_}});
  // Newest first. The science session is included because that class has a published result for
  // Ann, even though the exam is archived.
  ASSERT_EQ(summary["attendance"].size(), 3u);
  EXPECT_EQ(summary["attendance"][0]["session_date"], "2025-06-01");
  EXPECT_EQ(summary["attendance"][0]["class_name"], "Maths 10");
  EXPECT_EQ(summary["attendance"][2]["session_date"], "2024-11-01");
  EXPECT_EQ(summary["attendance"][0].size(), 6u);

  // Only classes that hold matching published results, inside the date range.
  summary = ok("academicSummary", Json{{"studentId", ann_}, {"subjectId", maths_subject_}, {"from", "2025-03-05"}});
  // The subject filter drops the science class and the start date drops the session of 2025-03-01,
  // which leaves the one in June.
  ASSERT_EQ(summary["attendance"].size(), 1u);
  EXPECT_EQ(summary["attendance"][0]["session_date"], "2025-06-01");

  // No published result matches the year 1999, so no class qualifies and sessions on record are
  // not listed. The next call shows that a class without a student lists none either.
  EXPECT_TRUE(ok("academicSummary", Json{{"studentId", ann_}, {"academicYear", "1999"}})["attendance"].empty());
  EXPECT_TRUE(ok("academicSummary", Json{{"classId", maths_}})["attendance"].empty());
}

// Audit and result rows go before the exams they name, so no row is left pointing at a deleted
// exam.
TEST_F(Summary, AnEmptyDatabaseStillAnswersSettingsAndTime) {
  sql("DELETE FROM exam_audit");
  sql("DELETE FROM exam_results");
  sql("DELETE FROM exams");
  sql("INSERT OR REPLACE INTO settings(key,value) VALUES('institute_name','Ulvara Academy')");
  Json summary = ok("academicSummary", nullptr);
  for (const char* key : {"rows", "pending", "groups", "subjects", "teachers", "attendance"}) {
    EXPECT_EQ(summary[key], Json::array()) << key;
  }
  EXPECT_EQ(summary["metrics"], result_metrics(Json::array()));
  // The fixture's clock is pinned and this test does not move it on, so the time can be compared
  // as exact text.
  EXPECT_EQ(summary["generated_at"], "2026-03-04T05:06:07+00:00");
  EXPECT_EQ(summary["institute"]["instituteName"], "Ulvara Academy");
  EXPECT_EQ(summary["institute"]["currency"], "LKR");
  // No currency is stored by this test, so the reply gives LKR and marks it as the default.
  EXPECT_EQ(summary["institute"]["currencyIsDefault"], true);
  EXPECT_EQ(summary["institute"]["installationId"].get<std::string>().size(), 36u);
  EXPECT_EQ(summary.size(), 10u);
}

}  // namespace
}  // namespace quill::testing
