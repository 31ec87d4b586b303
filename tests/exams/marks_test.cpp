// Entering marks, adding a late student, publishing and archiving, against a real database.
#include <gtest/gtest.h>

#include "exams/exam_fixture.h"

namespace quill::testing {
namespace {

// An exam of 20.00 marks (2000 units) for a class of three.
class Marks : public ExamFixture {
 protected:
  // The three students are enrolled before the exam is saved, because the save takes the roster
  // from the class as it is then; someone enrolled later has to come in through addExamStudent.
  // Each test therefore starts from a draft at revision 1 with one audit entry and three
  // unresolved results.
  void SetUp() override {
    ExamFixture::SetUp();
    class_id_ = add_ready_class("Maths");
    for (const char* name : {"Amal", "Bimal", "Chitra"}) students_.push_back(add_enrolled_student(name, class_id_));
    Json input = exam_input(class_id_);
    // The limit the range cases lean on: 2000 is accepted and 2001 refused.
    input["maxMarkUnits"] = 2000;
    tick();
    exam_ = ok("saveExam", input);
  }

  // Builds one entry of a batch. Leaving marks out omits the markUnits key, while passing nullptr
  // sends an explicit JSON null, and the tests need both forms. The student is an index into
  // students_, and at() throws if it is out of range.
  Json result(std::size_t student, const char* status, std::optional<Json> marks = std::nullopt) {
    Json entry{{"studentId", students_.at(student)}, {"status", status}};
    if (marks) entry["markUnits"] = *marks;
    return entry;
  }

  // Builds the request without sending it, so that a test can add a reason or expect a refusal.
  // enter() is the variant that sends.
  Json marks_input(std::initializer_list<Json> list) {
    Json results = Json::array();
    for (const Json& entry : list) results.push_back(entry);
    return marks_input_of(std::move(results));
  }

  // Takes any Json, not just an array, so that malformed batches can be sent too. The request is
  // built on exam_, which must hold the latest accepted reply.
  Json marks_input_of(Json results) { return change(exam_, Json{{"results", std::move(results)}}); }

  Json enter(std::initializer_list<Json> list) {
    Json results = Json::array();
    for (const Json& entry : list) results.push_back(entry);
    return enter_batch(std::move(results));
  }

  // Keeps the reply in exam_, so the next request is built on the revision this save produced. A
  // test that calls saveExamMarks directly has to carry the reply forward itself.
  Json enter_batch(Json results) {
    tick();
    exam_ = ok("saveExamMarks", marks_input_of(std::move(results)));
    return exam_;
  }

  // Nothing of a refused batch may remain: results, revision, lock, audit.
  void expect_untouched(std::int64_t revision, std::int64_t audits) {
    // Reads the exam afresh and compares its lock with exam_, which a refused call leaves alone.
    // The test must fill roster_before_ before its first refused batch, or the roster comparison
    // is made against a JSON null.
    Json now = stored_exam(exam_);
    EXPECT_EQ(now["revision"], revision);
    EXPECT_EQ(now["structure_locked"], exam_["structure_locked"]);
    EXPECT_EQ(audit_count(exam_), audits);
    EXPECT_EQ(roster(), roster_before_);
  }

  Json roster() { return ok("examRoster", Json{{"id", exam_["id"]}}); }

  std::string class_id_;
  // Student ids in order of enrolment: 0 is Amal, 1 is Bimal, 2 is Chitra.
  std::vector<std::string> students_;
  Json exam_;
  Json roster_before_;
};

// One accepted entry of each resolved kind, with the edges of what is allowed: marks equal to the
// maximum, a status with spaces around it that is stored trimmed, a null mark beside "absent", and
// no mark key at all beside "exempt".
TEST_F(Marks, ScoredAbsentAndExemptAreStoredAndAudited) {
  Json before = roster();
  Json exam = enter({result(0, "scored", 2000), result(1, " absent ", nullptr), result(2, "exempt")});
  EXPECT_EQ(exam["revision"], 2);
  EXPECT_EQ(exam["structure_locked"], 1);
  Json after = roster();
  EXPECT_EQ(after[0]["status"], "scored");
  EXPECT_EQ(after[0]["mark_units"], 2000);
  EXPECT_EQ(after[1]["status"], "absent");
  EXPECT_TRUE(after[1]["mark_units"].is_null());
  EXPECT_EQ(after[2]["status"], "exempt");

  Json audit = ok("academicAudit", Json{{"id", exam["id"]}});
  // One entry from creating the exam and one from the marks, newest first, so index 0 is the marks
  // entry.
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0]["reason"], "Marks entry");
  // The audit keeps the whole roster as text, and it must equal the dumped examRoster reply
  // exactly, including the order of the rows.
  EXPECT_EQ(audit[0]["before_json"], before.dump());
  EXPECT_EQ(audit[0]["after_json"], after.dump());

  // A whole roster sent again with the same values still counts as a change.
  Json again = enter({result(0, "scored", 2000)});
  EXPECT_EQ(again["revision"], 3);
  // Only the first student was sent this time. The rows of the other two keep their values, so a
  // batch updates the entries it names and does not replace the roster.
  EXPECT_EQ(roster(), after);
}

// Every case is one request with exactly one expected message. Where a valid entry comes before
// the bad one, the case also shows that the earlier entry is not kept: "above the maximum" sends 0
// and then 2001 against a limit of 2000, and the 0 must not be stored.
TEST_F(Marks, RefusedBatchesLeaveNothingWritten) {
  roster_before_ = roster();
  const std::string outsider = add_student("Outsider");
  struct Case {
    const char* what;
    // Sent as it stands under "results", so the nullptr of the "missing" case arrives as a JSON
    // null and not as an absent key.
    Json results;
    const char* error;
  };
  // The type of a mark counts as well as its value: 100.0 and 1e2 are whole numbers within range,
  // but the JSON library holds both as floating point, and they are refused. The largest unsigned
  // 64-bit value does not fit a signed one, so it must be turned down without wrapping to a
  // negative number.
  std::vector<Case> cases = {
      {"not an array", Json::object({{"studentId", students_[0]}}), "VALIDATION: Enter results."},
      {"empty", Json::array(), "VALIDATION: Enter results."},
      {"missing", nullptr, "VALIDATION: Enter results."},
      {"above the maximum", Json::array({result(0, "scored", 0), result(1, "scored", 2001)}), "VALIDATION: Marks exceed the allowed range."},
      {"fractional", Json::array({result(0, "scored", 5), result(1, "scored", 100.0)}), "VALIDATION: Marks exceed the allowed range."},
      {"fraction", Json::array({result(0, "scored", 12.5)}), "VALIDATION: Marks exceed the allowed range."},
      {"exponent", Json::array({result(0, "scored", Json::parse("1e2"))}), "VALIDATION: Marks exceed the allowed range."},
      {"negative", Json::array({result(0, "scored", -1)}), "VALIDATION: Marks exceed the allowed range."},
      {"text", Json::array({result(0, "scored", "100")}), "VALIDATION: Marks exceed the allowed range."},
      {"no marks", Json::array({result(0, "scored")}), "VALIDATION: Marks exceed the allowed range."},
      {"null marks", Json::array({result(0, "scored", nullptr)}), "VALIDATION: Marks exceed the allowed range."},
      {"huge", Json::array({result(0, "scored", Json(std::numeric_limits<std::uint64_t>::max()))}), "VALIDATION: Marks exceed the allowed range."},
      {"absent with 0", Json::array({result(0, "absent", 0)}), "VALIDATION: Non-scored results cannot contain marks."},
      {"capital status", Json::array({result(0, "Scored", 5)}), "VALIDATION: Invalid result status."},
      {"status missing", Json::array({Json{{"studentId", students_[0]}}}), "VALIDATION: status is required."},
      {"student missing", Json::array({Json{{"status", "absent"}}}), "VALIDATION: studentId is required."},
      {"element not an object", Json::array({Json("absent")}), "VALIDATION: studentId is required."},
      {"duplicate", Json::array({result(0, "absent"), result(0, "absent")}), "VALIDATION: Duplicate student result."},
      {"duplicate after trimming",
       Json::array({result(0, "absent"), Json{{"studentId", " " + students_[0]}, {"status", "absent"}}}),
       "VALIDATION: Duplicate student result."},
      {"not on roster", Json::array({result(0, "scored", 10), Json{{"studentId", outsider}, {"status", "absent"}}}),
       "VALIDATION: Student is not on this exam roster."},
  };
  // exam_ is never replaced here, so every case is sent against revision 1. A batch accepted by
  // mistake would also upset the cases after it; c.what tells which one came first.
  for (const Case& c : cases) {
    EXPECT_EQ(err("saveExamMarks", marks_input_of(c.results)), c.error) << c.what;
    expect_untouched(1, 1);
  }
}

TEST_F(Marks, BatchSizeIsOneToFiveThousandAndALateFailureUndoesEarlierRows) {
  // A class of 5000: the largest batch is accepted, one more is refused before any check.
  std::vector<std::string> many;
  // One transaction around the inserts, since SQLite would otherwise commit each statement by
  // itself, which is slow for 5000 students.
  sql("BEGIN");
  for (int i = 0; i < 5000; ++i) many.push_back(add_enrolled_student("S" + std::to_string(i), class_id_));
  sql("COMMIT");
  // Saved after the enrolments, so its roster holds the 5000 new students and the three from
  // SetUp.
  Json big = save_new_exam(class_id_, "Big");
  Json results = Json::array();
  for (const std::string& id : many) results.push_back({{"studentId", id}, {"status", "absent"}});

  // The extra student is on the roster and not yet in the batch, so the count of 5001 is the only
  // thing wrong with it.
  Json too_many = results;
  too_many.push_back({{"studentId", students_[0]}, {"status", "absent"}});
  EXPECT_EQ(err("saveExamMarks", change(big, Json{{"results", too_many}})), "VALIDATION: Enter results.");

  // The 200th result names a student who is not on the roster: the first 199 are undone.
  Json bad = Json::array();
  for (int i = 0; i < 199; ++i) bad.push_back(results[static_cast<std::size_t>(i)]);
  bad.push_back({{"studentId", "not-on-roster"}, {"status", "absent"}});
  EXPECT_EQ(err("saveExamMarks", change(big, Json{{"results", bad}})), "VALIDATION: Student is not on this exam roster.");
  // Roster rows exist from the start as not_entered, so the check looks for rows with another
  // status instead of counting rows.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM exam_results WHERE exam_id=? AND status!='not_entered'",
                  {big["id"].get<std::string>()}),
            0);
  EXPECT_EQ(stored_exam(big)["revision"], 1);

  // big still carries revision 1, which is current because both refusals left the stored exam
  // alone.
  Json saved = ok("saveExamMarks", change(big, Json{{"results", results}}));
  EXPECT_EQ(saved["revision"], 2);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM exam_results WHERE exam_id=? AND status='absent'", {big["id"].get<std::string>()}),
            5000);
}

// The lock is set by the first resolved result and is not derived from the present ones: clearing
// the only result leaves it at 1, and moving the exam to another class is still refused.
TEST_F(Marks, TheStructureLockOutlivesAReturnToNotEntered) {
  enter({result(0, "absent")});
  EXPECT_EQ(exam_["structure_locked"], 1);
  enter({result(0, "not_entered")});
  EXPECT_EQ(exam_["structure_locked"], 1);
  Json input = change(exam_, exam_input(add_ready_class("Other")));
  EXPECT_EQ(err("saveExam", input), "VALIDATION: Class and maximum marks are locked after results are entered.");

  // A draft where nothing was ever resolved stays unlocked.
  Json fresh = save_new_exam(class_id_, "Fresh");
  fresh = ok("saveExamMarks", change(fresh, Json{{"results", Json::array({result(0, "not_entered")})}}));
  EXPECT_EQ(fresh["structure_locked"], 0);
}

// After publishing, a change needs a reason and may swap one resolved status for another, but may
// not go back to not_entered.
TEST_F(Marks, PublishedResultsNeedAReasonAndStayResolved) {
  enter({result(0, "scored", 1500), result(1, "absent"), result(2, "exempt")});
  exam_ = ok("publishExam", change(exam_));

  // The reason is asked for before the results are looked at.
  EXPECT_EQ(err("saveExamMarks", marks_input_of("not even an array")), "VALIDATION: reason is required.");
  Json input = marks_input({result(1, "not_entered")});
  input["reason"] = "Recount";
  EXPECT_EQ(err("saveExamMarks", input), "VALIDATION: Published results must be resolved.");

  // A correction may name part of the roster: two entries change here and the third stays exempt.
  // The padded reason below is stored trimmed.
  input = marks_input({result(1, "scored", 1000), result(0, "exempt")});
  input["reason"] = " Recount ";
  tick();
  Json corrected = ok("saveExamMarks", input);
  EXPECT_EQ(corrected["state"], "published");
  // The reply went into corrected, so exam_ still holds the revision from publishing, and the
  // correction adds exactly one to it.
  EXPECT_EQ(corrected["revision"], exam_["revision"].get<int>() + 1);
  EXPECT_EQ(ok("academicAudit", Json{{"id", exam_["id"]}})[0]["reason"], "Recount");
}

// ---- roster changes, publishing and archiving ----

using Lifecycle = Marks;

// Late is enrolled after the exam was saved and so is missing from its roster. An inactive
// enrolment in the right class and an active one in another class get the same refusal.
TEST_F(Lifecycle, ALateStudentJoinsADraftOnlyWithAnActiveEnrolmentInItsClass) {
  const std::string late = add_enrolled_student("Late", class_id_);
  const std::string inactive = add_student("Inactive");
  enroll(inactive, class_id_, false);
  const std::string elsewhere = add_enrolled_student("Elsewhere", add_ready_class("Other"));

  EXPECT_EQ(err("addExamStudent", change(exam_, Json{{"studentId", " "}})), "VALIDATION: studentId is required.");
  EXPECT_EQ(err("addExamStudent", change(exam_, Json{{"studentId", inactive}})), "VALIDATION: Select an enrolled student.");
  EXPECT_EQ(err("addExamStudent", change(exam_, Json{{"studentId", elsewhere}})), "VALIDATION: Select an enrolled student.");

  tick();
  Json added = ok("addExamStudent", change(exam_, Json{{"studentId", " " + late + " "}}));
  EXPECT_EQ(added["revision"], 2);
  EXPECT_EQ(roster().size(), 4u);
  Json audit = ok("academicAudit", Json{{"id", exam_["id"]}});
  EXPECT_EQ(audit[0]["reason"], "addExamStudent");
  // Here the audit stores the exam itself before and after, whereas a marks entry stores the
  // roster.
  EXPECT_EQ(audit[0]["before_json"], exam_.dump());
  EXPECT_EQ(audit[0]["after_json"], added.dump());

  // Already on the roster: the insert's key refuses it and the revision stays.
  EXPECT_EQ(err("addExamStudent", change(added, Json{{"studentId", late}})),
            "CONFLICT: A matching record already exists or a related record is missing.");
  // The duplicate was sent with added, the current revision, so the refusal comes from the student
  // and not from a stale request.
  EXPECT_EQ(stored_exam(exam_)["revision"], 2);
  EXPECT_EQ(audit_count(exam_), 2);
}

TEST_F(Lifecycle, PublishingNeedsEveryEntryResolvedAndFixesTheRoster) {
  EXPECT_EQ(err("publishExam", change(exam_)), "VALIDATION: Resolve every roster entry before publishing.");
  enter({result(0, "scored", 10), result(1, "scored", 20)});
  EXPECT_EQ(err("publishExam", change(exam_)), "VALIDATION: Resolve every roster entry before publishing.");
  EXPECT_EQ(stored_exam(exam_)["state"], "draft");

  // An exam with no roster entries is refused too, although nothing in it is unresolved.
  Json empty = save_new_exam(add_ready_class("Empty"), "Empty");
  EXPECT_EQ(err("publishExam", change(empty)), "VALIDATION: Resolve every roster entry before publishing.");

  enter({result(2, "absent")});
  tick();
  Json published = ok("publishExam", change(exam_));
  EXPECT_EQ(published["state"], "published");
  EXPECT_EQ(published["revision"], exam_["revision"].get<int>() + 1);
  tick();
  // Publishing a published exam is accepted: it raises the revision and writes a second audit
  // entry.
  Json again = ok("publishExam", change(published));
  EXPECT_EQ(again["revision"], published["revision"].get<int>() + 1);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM exam_audit WHERE exam_id=? AND reason='publishExam'", {exam_["id"].get<std::string>()}),
            2);

  // Actively enrolled in the right class, so the published state is the only ground for refusal.
  const std::string late = add_enrolled_student("Late", class_id_);
  EXPECT_EQ(err("addExamStudent", change(again, Json{{"studentId", late}})), "VALIDATION: Add students before publishing.");
}

TEST_F(Lifecycle, OnlyAbsentAndExemptCanBePublishedAndArchivingKeepsTheState) {
  enter({result(0, "absent"), result(1, "exempt"), result(2, "exempt")});
  Json published = ok("publishExam", change(exam_));
  Json archived = ok("archiveExam", change(published));
  EXPECT_EQ(archived["state"], "published");
  EXPECT_EQ(archived["archived"], 1);
  EXPECT_EQ(archived["revision"], published["revision"].get<int>() + 1);
  // Four audit entries: creation, marks, publishing and archiving.
  EXPECT_EQ(ok("academicAudit", Json{{"id", exam_["id"]}}).size(), 4u);
}

}  // namespace
}  // namespace quill::testing
