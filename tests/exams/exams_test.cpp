// The exam router's owner gate and reads, the change guard, and saving exams, against a real
// migrated database.
#include <gtest/gtest.h>

#include "exams/exams.h"
#include "exams/exam_fixture.h"
#include "security/owner_gate.h"

namespace quill::testing {
namespace {

// Tests compare these messages in full, so a change of wording in the exam code has to be repeated
// here.
constexpr const char* kOwnerOnly = "Only the owner can change institute settings.";
constexpr const char* kConflict = "CONFLICT: Exam changed. Reload before saving.";
constexpr const char* kReadOnly = "VALIDATION: Archived exams are read-only.";
constexpr const char* kLocked = "VALIDATION: Class and maximum marks are locked after results are entered.";

const char* const kAllMethods[] = {"listExams",       "saveExam",    "examRoster", "saveExamMarks", "academicAudit",
                                   "academicSummary", "academicCsv", "addExamStudent", "publishExam", "archiveExam"};

using ExamRouter = ExamFixture;

// Runs every operation twice over: through the operation router as staff and as a role spelled
// "Owner", then directly against the exam router with malformed sessions. Both must answer with
// the same refusal.
TEST_F(ExamRouter, EveryOperationRefusesAnyoneButTheOwner) {
  const std::string class_id = add_ready_class("Maths");
  Json exam = save_new_exam(class_id);
  const std::string staff_email = add_staff()["email"].get<std::string>();
  sign_in(staff_email);
  for (const char* method : kAllMethods) EXPECT_EQ(err(method, change(exam)), kOwnerOnly) << "staff " << method;
  // The id is the real owner's, so only the capital letter in the role can cause the refusal:
  // roles are compared exactly.
  set_session(Json{{"id", owner_id_}, {"role", "Owner"}});
  for (const char* method : kAllMethods) EXPECT_EQ(err(method, change(exam)), kOwnerOnly) << "Owner " << method;

  // The exam router checks again on its own, whatever reached it.
  struct Case {
    const char* what;
    std::optional<Json> session;
  };
  const Case cases[] = {
      {"signed out", std::nullopt},
      {"capitalised role", Json{{"id", owner_id_}, {"role", "Owner"}}},
      {"role of another type", Json{{"id", owner_id_}, {"role", Json::array({"owner"})}}},
      {"no role", Json{{"id", owner_id_}}},
      {"session not an object", Json("owner")},
  };
  for (const Case& c : cases) {
    set_session(c.session);
    for (const char* method : kAllMethods) {
      auto result = call_exam_router(method, change(exam));
      // ASSERT stops the test here because the next line reads the error, which exists only if the
      // call failed.
      ASSERT_FALSE(result.has_value()) << c.what << " " << method;
      EXPECT_EQ(result.error(), kOwnerOnly) << c.what << " " << method;
    }
  }
  // Revision 1 and one audit row are what the first save left, so none of the refused calls wrote
  // anything.
  EXPECT_EQ(stored_exam(exam)["revision"], 1);
  EXPECT_EQ(audit_count(exam), 1);
}

// The two layers refuse with different messages, which shows which of them answered. "listexams"
// is refused too, so names are matched with their case.
TEST_F(ExamRouter, UnknownNamesAreRefusedAndAFreshDatabaseListsNothing) {
  EXPECT_EQ(err("deleteExam", nullptr), "Unknown operation.");
  for (const char* method : {"listexams", "deleteExam", ""}) {
    auto result = call_exam_router(method, nullptr);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Unknown academic operation.");
  }
  // The listing takes no input, so a stray text value is ignored instead of being refused.
  EXPECT_EQ(ok("listExams", "ignored"), Json::array());
}

// The date decides first, newest on top, and the title only separates exams of one day. The other
// two share the default date of 2025-05-20, and the archived one keeps its place in the list.
TEST_F(ExamRouter, ListsLatestDateFirstThenTitlesInByteOrderWithArchivedExams) {
  const std::string class_id = add_ready_class("Maths A");
  Json lower = save_new_exam(class_id, "algebra");
  Json upper = save_new_exam(class_id, "Zeta");
  Json later_input = exam_input(class_id, "Later");
  later_input["examDate"] = "2025-07-01";
  Json later = ok("saveExam", later_input);
  ok("archiveExam", change(lower));

  Json listed = ok("listExams");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["title"], "Later");
  EXPECT_EQ(listed[1]["title"], "Zeta");  // upper case sorts before lower case
  EXPECT_EQ(listed[2]["title"], "algebra");
  EXPECT_EQ(listed[2]["archived"], 1);
  EXPECT_EQ(listed[0]["class_name"], "Maths A");
  EXPECT_EQ(listed[0].size(), 16u);  // fifteen columns and the class name
}

// Only text is accepted as an id: 42 is not converted, and spaces alone count as empty after
// trimming. The limit is 240, so 241 characters are one too many. An unknown id is no error for
// these two reads, unlike for the operations that change an exam.
TEST_F(ExamRouter, RosterAndAuditCheckTheirIdAndAnswerEmptyForAnUnknownExam) {
  for (const char* method : {"examRoster", "academicAudit"}) {
    EXPECT_EQ(err(method, Json{{"id", "   "}}), "VALIDATION: id is required.");
    EXPECT_EQ(err(method, Json{{"id", 42}}), "VALIDATION: id is required.");
    EXPECT_EQ(err(method, "not an object"), "VALIDATION: id is required.");
    EXPECT_EQ(err(method, Json{{"id", std::string(241, 'a')}}), "VALIDATION: id must be at most 240 characters.");
    EXPECT_EQ(ok(method, Json{{"id", new_uuid_v4()}}), Json::array());
  }
}

// Names sort by their bytes, so upper case comes first: "Zack" stands before "bella", although b
// precedes z in the alphabet.
TEST_F(ExamRouter, RosterIsOrderedByNameAndAuditNewestFirst) {
  const std::string class_id = add_ready_class("Physics");
  add_enrolled_student("bella", class_id);
  add_enrolled_student("Zack", class_id);
  add_enrolled_student("Adam", class_id);
  Json exam = save_new_exam(class_id);
  Json roster = ok("examRoster", Json{{"id", exam["id"]}});
  ASSERT_EQ(roster.size(), 3u);
  EXPECT_EQ(roster[0]["student_name"], "Adam");
  EXPECT_EQ(roster[1]["student_name"], "Zack");
  EXPECT_EQ(roster[2]["student_name"], "bella");
  EXPECT_EQ(roster[0]["status"], "not_entered");
  EXPECT_TRUE(roster[0]["mark_units"].is_null());

  // Without this step both audit rows would carry the same time, and neither the order nor the
  // comparison of times below would prove anything.
  tick();
  Json renamed = change(exam, exam_input(class_id, "Renamed"));
  ok("saveExam", renamed);
  Json audit = ok("academicAudit", Json{{"id", exam["id"]}});
  ASSERT_EQ(audit.size(), 2u);
  // The newest entry keeps the exam as it was before the rename. The first entry has nothing
  // before it and stores the text "null", not an SQL NULL.
  EXPECT_NE(audit[0]["before_json"].get<std::string>().find("\"title\":\"Term test\""), std::string::npos);
  EXPECT_EQ(audit[1]["before_json"], "null");
  EXPECT_EQ(audit[0]["operator"], "Olivia Owner");
  EXPECT_EQ(audit[0]["actor_id"], owner_id_);
  EXPECT_EQ(audit[0]["reason"], "Exam details");
  EXPECT_GT(audit[0]["created_at"].get<std::string>(), audit[1]["created_at"].get<std::string>());
}

// ---- the change guard ----

TEST(SameJsonValue, ComparesTypeAsWellAsValue) {
  // Signed and unsigned integers of the same value are equal, since parsed input and stored values
  // may differ in that alone. A floating-point 2.0 is another type and does not match.
  EXPECT_TRUE(same_json_value(Json(2), Json(2u)));
  EXPECT_TRUE(same_json_value(Json(std::int64_t{2}), Json::parse("2")));
  EXPECT_FALSE(same_json_value(Json(2), Json(2.0)));
  EXPECT_FALSE(same_json_value(Json(2), Json::parse("2.0")));
  EXPECT_FALSE(same_json_value(Json(2), Json::parse("2e0")));
  EXPECT_FALSE(same_json_value(Json(2), Json("2")));
  EXPECT_FALSE(same_json_value(Json(2), Json(nullptr)));
  // Converted to unsigned, -1 becomes the largest 64-bit value, so a comparison that merely casts
  // would wrongly call these two equal.
  EXPECT_FALSE(same_json_value(Json(-1), Json(std::numeric_limits<std::uint64_t>::max())));
  EXPECT_FALSE(same_json_value(Json(true), Json(1)));
}

using ExamGuard = ExamFixture;

TEST_F(ExamGuard, RefusesAStaleOrMistypedRevisionAndWritesNothing) {
  const std::string class_id = add_ready_class("Chemistry");
  add_enrolled_student("Asha", class_id);
  Json exam = save_new_exam(class_id);
  Json second = ok("saveExam", change(exam, exam_input(class_id, "Second")));
  ASSERT_EQ(second["revision"], 2);

  // The current revision is 2. The list holds an older one, one from the future, and the right
  // number in the wrong type, as a float or as text.
  const Json stale_revisions[] = {Json(1), Json(2.0), Json("2"), Json(nullptr), Json(3)};
  for (const Json& revision : stale_revisions) {
    for (const char* method : {"saveExam", "saveExamMarks", "publishExam", "archiveExam", "addExamStudent"}) {
      // One request carries the fields of all five operations, so the revision is what they
      // stumble on. The student "x" does not exist, yet the answer is still a conflict, so the
      // revision is checked before the results.
      Json input = exam_input(class_id, "Third");
      input["id"] = exam["id"];
      input["revision"] = revision;
      input["results"] = Json::array({{{"studentId", "x"}, {"status", "absent"}}});
      EXPECT_EQ(err(method, input), kConflict) << method << " with " << revision.dump();
    }
  }
  // Leaving the revision out is treated like a wrong one; it does not count as consent to
  // overwrite.
  Json without = exam_input(class_id, "Third");
  without["id"] = exam["id"];
  EXPECT_EQ(err("saveExam", without), kConflict);

  // After all the refusals the exam still has its second title and two audit rows, one from the
  // creation and one from the edit.
  Json now = stored_exam(exam);
  EXPECT_EQ(now["revision"], 2);
  EXPECT_EQ(now["title"], "Second");
  EXPECT_EQ(audit_count(exam), 2);

  // The revision just answered is the one that passes.
  EXPECT_EQ(ok("saveExam", change(second, exam_input(class_id, "Third")))["revision"], 3);
}

TEST_F(ExamGuard, ArchivedExamsAreReadOnlyButAStaleCopyHearsTheConflictFirst) {
  const std::string class_id = add_ready_class("Biology");
  Json exam = save_new_exam(class_id);
  Json archived = ok("archiveExam", change(exam));
  // Archiving is itself a change: it raises the revision from 1 to 2, but leaves the state as
  // draft.
  EXPECT_EQ(archived["archived"], 1);
  EXPECT_EQ(archived["state"], "draft");

  for (const char* method : {"saveExam", "saveExamMarks", "publishExam", "archiveExam", "addExamStudent"}) {
    Json current = exam_input(class_id);
    current["id"] = exam["id"];
    current["revision"] = archived["revision"];
    EXPECT_EQ(err(method, current), kReadOnly) << method;
    // Revision 1 is out of date as well as the exam being archived. The conflict is reported, so
    // the revision check comes before the archive check and the user is told to reload first.
    current["revision"] = exam["revision"];
    EXPECT_EQ(err(method, current), kConflict) << method;
  }
  EXPECT_EQ(stored_exam(exam)["revision"], 2);
}

// The id is checked for presence and length before any lookup. An id that names no exam is then
// reported as not found, whatever revision came with it.
TEST_F(ExamGuard, GuardRefusalsComeInOrderIdThenRecordThenRevision) {
  EXPECT_EQ(err("publishExam", Json{{"revision", 1}}), "VALIDATION: id is required.");
  EXPECT_EQ(err("publishExam", Json{{"id", std::string(241, 'x')}, {"revision", 1}}),
            "VALIDATION: id must be at most 240 characters.");
  EXPECT_EQ(err("publishExam", Json{{"id", "missing"}, {"revision", 1}}), "NOT_FOUND: Record no longer exists.");
}

TEST_F(ExamGuard, AFailingAuditInsertLeavesRevisionAndRowsUnchanged) {
  const std::string class_id = add_ready_class("History");
  add_enrolled_student("Noor", class_id);
  Json exam = save_new_exam(class_id);
  // An actor that names no user breaks the audit row's foreign key at the last step.
  set_session(Json{{"id", "no-such-user"}, {"role", "owner"}});
  // The forged session has the role owner, so it passes the gate and can still read. Only the
  // write of the audit row needs a real user.
  Json roster = ok("examRoster", Json{{"id", exam["id"]}});
  Json input = change(exam, Json{{"results", Json::array({{{"studentId", roster[0]["student_id"]},
                                                            {"status", "scored"},
                                                            {"markUnits", 5000}}})}});
  EXPECT_EQ(err("saveExamMarks", input), "CONFLICT: A matching record already exists or a related record is missing.");
  // Revision, lock, marks and audit are all as they were before the call. The change is one
  // transaction, so a failure at its last step undoes the earlier ones.
  Json now = stored_exam(exam);
  EXPECT_EQ(now["revision"], 1);
  EXPECT_EQ(now["structure_locked"], 0);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM exam_results WHERE status!='not_entered'"), 0);
  EXPECT_EQ(audit_count(exam), 1);
}

// ---- saving an exam ----

using SaveExam = ExamFixture;

// Each case spoils one member of an otherwise valid request, so the message can come from that
// member alone. The maximum must be an integer from 1 to 100000000: 100.0 is refused for its type,
// and the largest unsigned 64-bit value must not wrap round into the valid range.
TEST_F(SaveExam, ChecksFieldsInOrderBeforeTouchingTheDatabase) {
  const std::string class_id = add_ready_class("Maths");
  struct Case {
    const char* member;
    Json value;
    const char* error;
  };
  const Case cases[] = {
      {"title", "  ", "VALIDATION: title is required."},
      {"title", std::string(241, 'x'), "VALIDATION: title must be at most 240 characters."},
      {"examDate", nullptr, "VALIDATION: examDate is required."},
      {"examDate", "2025-2-03", "VALIDATION: Invalid date."},
      {"examDate", "2025-02-3", "VALIDATION: Invalid date."},
      {"examDate", "2025-02-30", "VALIDATION: Invalid date."},
      {"examDate", "2023-02-29", "VALIDATION: Invalid date."},
      {"academicYear", 2025, "VALIDATION: academicYear is required."},
      {"maxMarkUnits", 0, "VALIDATION: Invalid maximum marks."},
      {"maxMarkUnits", -5, "VALIDATION: Invalid maximum marks."},
      {"maxMarkUnits", 100000001, "VALIDATION: Invalid maximum marks."},
      {"maxMarkUnits", 100.0, "VALIDATION: Invalid maximum marks."},
      {"maxMarkUnits", Json(18446744073709551615ull), "VALIDATION: Invalid maximum marks."},
      {"maxMarkUnits", "100", "VALIDATION: Invalid maximum marks."},
      {"maxMarkUnits", nullptr, "VALIDATION: Invalid maximum marks."},
      {"classId", "", "VALIDATION: classId is required."},
      {"classId", std::string(241, 'c'), "VALIDATION: classId must be at most 240 characters."},
      {"classId", "no-such-class", "NOT_FOUND: Record no longer exists."},
      {"description", std::string(2001, 'd'), "VALIDATION: Description must be at most 2000 characters."},
  };
  for (const Case& c : cases) {
    Json input = exam_input(class_id);
    input[c.member] = c.value;
    EXPECT_EQ(err("saveExam", input), c.error) << c.member << " = " << c.value.dump();
  }
  // The title is checked before the date, the date before the year.
  EXPECT_EQ(err("saveExam", Json{{"examDate", "bad"}}), "VALIDATION: title is required.");
  EXPECT_EQ(err("saveExam", Json{{"title", "T"}, {"examDate", "bad"}}), "VALIDATION: Invalid date.");
  // No exam and no audit row may remain after any of the refused saves.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM exams"), 0);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM exam_audit"), 0);
}

TEST_F(SaveExam, AcceptsTheEdgesOfEachFieldAndStoresThemTrimmed) {
  const std::string class_id = add_ready_class("Maths");
  // The smallest and largest accepted maximum; the cases of 0 and 100000001 in the test above lie
  // just outside.
  for (const int max : {1, 100000000}) {
    Json input = exam_input(class_id);
    input["maxMarkUnits"] = max;
    EXPECT_EQ(ok("saveExam", input)["max_mark_units"], max);
  }
  Json input = exam_input(class_id);
  std::string title;
  for (int i = 0; i < 240; ++i) title += "\xE0\xB6\x85";  // a Sinhala letter: three bytes, one character
  // The title is 240 characters but 720 bytes, and three spaces surround it. It is accepted only
  // if the limit counts characters and is applied after trimming.
  input["title"] = "  " + title + " ";
  // The leap day of 2024 is a real date, while 2023-02-29 is refused in the test above.
  input["examDate"] = " 2024-02-29 ";
  input["academicYear"] = " 2024/25 ";
  input["classId"] = " " + class_id + " ";
  input["description"] = "  notes ";
  Json exam = ok("saveExam", input);
  EXPECT_EQ(exam["title"], title);
  EXPECT_EQ(exam["exam_date"], "2024-02-29");
  EXPECT_EQ(exam["academic_year"], "2024/25");
  EXPECT_EQ(exam["class_id"], class_id);
  EXPECT_EQ(exam["description"], "notes");
  EXPECT_EQ(exam["state"], "draft");
  EXPECT_EQ(exam["archived"], 0);
  EXPECT_EQ(exam["revision"], 1);
  EXPECT_EQ(exam["structure_locked"], 0);
  EXPECT_EQ(exam["id"].get<std::string>().size(), 36u);

  // One more letter makes 241 characters, the first length that is refused.
  input["title"] = title + "\xE0\xB6\x85";
  EXPECT_EQ(err("saveExam", input), "VALIDATION: title must be at most 240 characters.");
}

// Creating an exam copies the names and ids of the subject and teacher into it, and makes one
// not_entered row for each active enrolment of the class.
TEST_F(SaveExam, NewExamTakesRosterFromActiveEnrolmentsAndSnapshots) {
  const std::string subject_id = add_subject("Chemistry");
  const std::string teacher_id = add_teacher("Dr Silva");
  const std::string class_id = add_class("Chem 1", subject_id, teacher_id);
  for (const char* name : {"A", "B", "C"}) add_enrolled_student(name, class_id);
  // An inactive enrolment in this class and an active one in another: neither student may appear,
  // so the roster holds exactly three.
  enroll(add_student("Left"), class_id, false);
  enroll(add_student("Elsewhere"), add_ready_class("Other"));

  Json exam = save_new_exam(class_id);
  EXPECT_EQ(exam["subject_id"], subject_id);
  EXPECT_EQ(exam["subject_name"], "Chemistry");
  EXPECT_EQ(exam["teacher_id"], teacher_id);
  EXPECT_EQ(exam["teacher_name"], "Dr Silva");
  Json roster = ok("examRoster", Json{{"id", exam["id"]}});
  ASSERT_EQ(roster.size(), 3u);
  for (const Json& entry : roster) EXPECT_EQ(entry["status"], "not_entered");

  Rows audit = rows("SELECT * FROM exam_audit WHERE exam_id=?", {exam["id"].get<std::string>()});
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0]["before_json"], "null");
  // The audit stores the exam just as the reply gave it. The next line compares the raw text too,
  // so spacing and key order matter as well as content.
  EXPECT_EQ(Json::parse(audit[0]["after_json"].get<std::string>()), exam);
  EXPECT_EQ(audit[0]["after_json"], exam.dump());  // compact, keys in order
  // The pinned clock starts at 05:06:07 and save_new_exam moves it on by 1.5 seconds, which gives
  // 08.500.
  EXPECT_EQ(audit[0]["created_at"], "2026-03-04T05:06:08.500+00:00");
  EXPECT_EQ(audit[0]["id"].get<std::string>().size(), 36u);
}

TEST_F(SaveExam, EditKeepsRosterAndSnapshotsWhileAClassChangeReplacesThem) {
  const std::string subject_id = add_subject("Physics");
  const std::string class_id = add_class("Phys", subject_id, add_teacher("Mr Perera"));
  const std::string first = add_enrolled_student("First", class_id);
  Json exam = save_new_exam(class_id);

  // The class changes after the exam was set: new student, a withdrawal, a renamed subject.
  add_enrolled_student("Late", class_id);
  sql("UPDATE enrollments SET active=0 WHERE student_id=?", {first});
  sql("UPDATE subjects SET name='Applied physics' WHERE id=?", {subject_id});
  // Only the title changes, so the exam keeps the subject name it copied, although the subject has
  // since been renamed.
  Json edited = ok("saveExam", change(exam, exam_input(class_id, "Renamed")));
  EXPECT_EQ(edited["revision"], 2);
  EXPECT_EQ(edited["subject_name"], "Physics");
  Json roster = ok("examRoster", Json{{"id", exam["id"]}});
  // First has left the class and is still on the roster; Late joined afterwards and is not. An
  // edit within the same class does not read the enrolments again.
  ASSERT_EQ(roster.size(), 1u);
  EXPECT_EQ(roster[0]["student_id"], first);

  const std::string other_class = add_class("Phys B", add_subject("Maths"), add_teacher("Ms Fernando"));
  const std::string other_student = add_enrolled_student("Other", other_class);
  // Built from `edited`, whose revision is 2; the first copy would be refused. A new class id
  // makes the save copy the subject, teacher and students afresh.
  Json moved = ok("saveExam", change(edited, exam_input(other_class, "Renamed")));
  EXPECT_EQ(moved["class_id"], other_class);
  EXPECT_EQ(moved["subject_name"], "Maths");
  EXPECT_EQ(moved["teacher_name"], "Ms Fernando");
  roster = ok("examRoster", Json{{"id", exam["id"]}});
  ASSERT_EQ(roster.size(), 1u);
  EXPECT_EQ(roster[0]["student_id"], other_student);
}

// The lock covers the class and the maximum, because entered marks belong to that class's students
// and are measured against that maximum. Title and date stay open to correction.
TEST_F(SaveExam, StructureLockKeepsClassAndMaximumOnly) {
  const std::string class_id = add_ready_class("English");
  const std::string other_class = add_ready_class("English B");
  const std::string student = add_enrolled_student("Mala", class_id);

  // Three ways of being locked: an entered result, a lock left by an earlier entry, publishing.
  Json entered = save_new_exam(class_id, "Entered");
  entered = ok("saveExamMarks", change(entered, Json{{"results", {{{"studentId", student}, {"status", "scored"}, {"markUnits", 1}}}}}));

  Json reset = save_new_exam(class_id, "Reset");
  reset = ok("saveExamMarks", change(reset, Json{{"results", {{{"studentId", student}, {"status", "absent"}}}}}));
  // Setting the only result back to not_entered does not lift the lock. Once a result has been
  // entered, structure_locked stays 1.
  reset = ok("saveExamMarks", change(reset, Json{{"results", {{{"studentId", student}, {"status", "not_entered"}}}}}));
  EXPECT_EQ(reset["structure_locked"], 1);

  Json published = save_new_exam(class_id, "Published");
  published = ok("saveExamMarks", change(published, Json{{"results", {{{"studentId", student}, {"status", "exempt"}}}}}));
  published = ok("publishExam", change(published));

  // Pointers give each round the latest reply, so the revision is current and the lock is the only
  // ground for refusal. A reason is sent each time because a published exam demands one.
  for (Json* exam : {&entered, &reset, &published}) {
    Json moved = change(*exam, exam_input(other_class));
    moved["reason"] = "Correction";
    EXPECT_EQ(err("saveExam", moved), kLocked) << (*exam)["title"];
    Json bigger = change(*exam, exam_input(class_id));
    bigger["maxMarkUnits"] = 20000;
    bigger["reason"] = "Correction";
    EXPECT_EQ(err("saveExam", bigger), kLocked) << (*exam)["title"];
    // The class id is trimmed before it is compared with the stored one, so the leading space does
    // not count as a change of class.
    Json retitled = change(*exam, exam_input(" " + class_id, "New title"));
    retitled["reason"] = "Correction";
    retitled["examDate"] = "2025-05-21";
    Json saved = ok("saveExam", retitled);
    EXPECT_EQ(saved["title"], "New title");
    // The two refused saves leave the revision alone, so the accepted one raises it by exactly
    // one.
    EXPECT_EQ(saved["revision"], (*exam)["revision"].get<int>() + 1);
  }
}

// Editing a published exam does not return it to draft, so a reason is required and is stored,
// trimmed, with the audit entry.
TEST_F(SaveExam, PublishedExamNeedsAReasonAndStaysPublished) {
  const std::string class_id = add_ready_class("Art");
  const std::string student = add_enrolled_student("Ravi", class_id);
  Json exam = save_new_exam(class_id);
  exam = ok("saveExamMarks", change(exam, Json{{"results", {{{"studentId", student}, {"status", "absent"}}}}}));
  exam = ok("publishExam", change(exam));

  Json input = change(exam, exam_input(class_id, "Corrected"));
  EXPECT_EQ(err("saveExam", input), "VALIDATION: reason is required.");
  input["reason"] = std::string(241, 'r');
  EXPECT_EQ(err("saveExam", input), "VALIDATION: reason must be at most 240 characters.");
  input["reason"] = "  Typo in the title ";
  // Makes the edit later than the entries before it, so that it is sure to be first in the
  // newest-first list.
  tick();
  Json saved = ok("saveExam", input);
  EXPECT_EQ(saved["state"], "published");
  Json audit = ok("academicAudit", Json{{"id", exam["id"]}});
  EXPECT_EQ(audit[0]["reason"], "Typo in the title");
}

// Both a subject and an instructor are needed. The class is checked as it stands now, so an exam
// that was set up properly can no longer be edited once its class loses its instructor, even
// though the exam holds its own copy of the name.
TEST_F(SaveExam, ClassWithoutSubjectOrInstructorNeedsSetupEvenForAnEdit) {
  const std::string subject_id = add_subject("Music");
  const std::string class_id = add_class("Music", subject_id, add_teacher("Mr Music"));
  EXPECT_EQ(err("saveExam", exam_input(add_class("No teacher", subject_id, std::nullopt))),
            "VALIDATION: Complete class setup first.");
  EXPECT_EQ(err("saveExam", exam_input(add_class("No subject", std::nullopt, add_teacher("T")))),
            "VALIDATION: Complete class setup first.");

  Json exam = save_new_exam(class_id);
  sql("UPDATE classes SET instructor_id=NULL WHERE id=?", {class_id});
  EXPECT_EQ(err("saveExam", change(exam, exam_input(class_id, "Edit"))), "VALIDATION: Complete class setup first.");
  EXPECT_EQ(stored_exam(exam)["revision"], 1);
}

// A save whose id names no exam creates one under that id, and no revision is needed for it. The
// other operations answer such an id with not found.
TEST_F(SaveExam, AnIdNamingNoExamCreatesItButAnIdThatTrimmingChangesIsRefused) {
  const std::string class_id = add_ready_class("Drama");
  Json input = exam_input(class_id);
  input["id"] = "chosen-id";
  Json exam = ok("saveExam", input);
  EXPECT_EQ(exam["id"], "chosen-id");
  EXPECT_EQ(exam["revision"], 1);
  // The class has no students, so the new exam's roster is empty, just as it would be for an
  // unknown id; the reply of the save is what proves the exam exists.
  EXPECT_EQ(ok("examRoster", Json{{"id", "chosen-id"}}), Json::array());

  // Every later call trims the id, so such an exam could never be reached again.
  for (const char* id : {" padded", "padded ", "\tpadded", "   "}) {
    input["id"] = id;
    EXPECT_EQ(err("saveExam", input), "VALIDATION: id is required.") << id;
  }
  input["id"] = std::string(241, 'i');
  EXPECT_EQ(err("saveExam", input), "VALIDATION: id must be at most 240 characters.");
  // Only "chosen-id" was stored; none of the padded or overlong ids made an exam.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM exams"), 1);

  // An empty or non-text id means a new exam.
  for (const Json& id : {Json(""), Json(7), Json(nullptr)}) {
    input["id"] = id;
    // The 36 characters are the length of a generated UUID, so the number 7 was neither used as an
    // id nor refused.
    EXPECT_EQ(ok("saveExam", input)["id"].get<std::string>().size(), 36u);
  }
}

}  // namespace
}  // namespace quill::testing
