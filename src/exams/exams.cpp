/*
 * Creates and edits exams, their rosters and marks, guarding each edit with a revision number and
 * logging the state before and after. save_exam and save_exam_marks run whole changes: they open a
 * transaction, check, write, audit and commit, and an early return leaves the commit unreached.
 * The smaller steps, such as add_exam_student, publish_exam and archive_exam, neither open nor
 * commit a transaction, nor do they bump the revision or write the audit entry; their caller has
 * to combine them. Results start as not_entered, and an exam can be published only once none is
 * left in that status.
 */
#include "exams/exams.h"

#include <optional>
#include <unordered_set>

#include "core/compact_json.h"
#include "core/input_text.h"
#include "core/json_integer.h"
#include "core/timestamp.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "exams/input.h"
#include "platform/uuid.h"
#include "security/accounts.h"
#include "security/audit.h"

namespace quill {
namespace {

using Done = std::expected<void, std::string>;

constexpr std::string_view kIdLabel = "id";
constexpr std::size_t kTextMax = 240;
constexpr std::string_view kConflict = "CONFLICT: Exam changed. Reload before saving.";

// A required text of the input, checked under its member's name.
[[nodiscard]] std::expected<std::string, std::string> required_text(const std::string& text, std::string_view key) {
  // The checked text can differ from the input, so callers must go on with the returned value.
  return validate_text(text, key, kTextMax, true);
}

// The member of a stored row as text (every column the exam code reads this way is NOT NULL).
[[nodiscard]] std::expected<Transaction, std::string> begin(Repository& repository) {
  auto transaction = Transaction::begin(repository.db(), Transaction::Kind::Deferred);
  if (!transaction) return std::unexpected(academic_db_error(transaction.error()));
  return std::move(*transaction);
}

[[nodiscard]] Done commit(Transaction& transaction) {
  if (auto committed = transaction.commit(); !committed) return std::unexpected(academic_db_error(committed.error()));
  return {};
}

// A write inside a change; its failure takes the coded academic texts.
[[nodiscard]] std::expected<std::int64_t, std::string> write(Repository& repository, std::string_view sql, const SqlParams& params) {
  // Answers the number of rows changed; save_exam_marks relies on it to notice a student who is
  // not on the roster.
  auto changed = execute(repository.db(), sql, params);
  if (!changed) return std::unexpected(academic_db_error(changed.error()));
  return *changed;
}

// Every status but not_entered counts, so one absent or exempt student locks the exam just as a
// mark does.
[[nodiscard]] std::expected<bool, std::string> exam_has_entered_results(Repository& repository, const std::string& exam_id) {
  auto rows = query_rows_raw(repository.db(),
                             "SELECT EXISTS(SELECT 1 FROM exam_results WHERE exam_id=? AND status!='not_entered') AS "
                             "entered",
                             {exam_id});
  if (!rows) return std::unexpected(academic_db_error(rows.error()));
  return !rows->empty() && (*rows)[0]["entered"] == 1;
}

// The id under which saveExam stores its exam. Later calls find an exam by its trimmed id, so an
// id that trimming would change, or that the id check refuses, could never be reached again.
[[nodiscard]] std::expected<std::string, std::string> exam_id_to_save(const exams::ExamDraft& draft) {
  // A fresh id matches no stored row, so save_exam then takes its creation path.
  if (!draft.given_id || draft.given_id->empty()) return new_uuid_v4();
  const std::string& raw = *draft.given_id;
  auto checked = validate_text(raw, kIdLabel, kTextMax, true);
  if (!checked) return std::unexpected(checked.error());
  if (*checked != raw) return std::unexpected("VALIDATION: " + std::string(kIdLabel) + " is required.");
  return raw;
}

[[nodiscard]] std::expected<std::int64_t, std::string> checked_max_mark_units(const std::optional<Json>& given) {
  // A missing value ends up as nullopt and is refused like one out of range. Units are hundredths
  // of a mark, so a maximum of 50 marks arrives as 5000.
  const auto value = given ? int64_value(*given) : std::nullopt;
  if (!value || *value < 1 || *value > kMaxMarkUnits) return std::unexpected(std::string("VALIDATION: Invalid maximum marks."));
  return *value;
}

// The reason of a change to a published exam; any other change carries its fixed reason.
[[nodiscard]] std::expected<std::string, std::string> change_reason(const Json& stored, const exams::ExamChange& change,
                                                     std::string_view fixed) {
  // A published exam needs the caller's own reason, and an empty one is refused; a draft gets the
  // fixed text, and any reason sent with it is ignored.
  if (string_member(stored, "state") == "published") return required_text(change.reason, "reason");
  return std::string(fixed);
}

}  // namespace

// Stricter than the library's ==, which calls 5 and 5.0 equal: here an integer matches only an
// integer. Values nested in arrays or objects are still compared by the library's rule.
bool same_json_value(const Json& a, const Json& b) {
  if (a.is_number_integer() || b.is_number_integer()) {
    // Signed and unsigned storage are one JSON type: an integer.
    if (!a.is_number_integer() || !b.is_number_integer()) return false;
    if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    if (a.is_number_unsigned() || b.is_number_unsigned()) {
      const Json& unsigned_side = a.is_number_unsigned() ? a : b;
      const Json& signed_side = a.is_number_unsigned() ? b : a;
      const auto signed_value = signed_side.get<std::int64_t>();
      // The sign test must come before the cast: -1 would become 18446744073709551615 and match
      // that unsigned number.
      return signed_value >= 0 && static_cast<std::uint64_t>(signed_value) == unsigned_side.get<std::uint64_t>();
    }
    return a.get<std::int64_t>() == b.get<std::int64_t>();
  }
  if (a.type() != b.type()) return false;
  return a == b;
}

// An unknown exam gives an empty array, not an error. The inner join drops results whose student
// row is gone. The same listing serves as the before and after state of a marks audit and as the
// basis for publishing.
OpResult exam_roster(Repository& repository, std::string_view exam_id) {
  auto rows = query_rows(repository.db(),
                         "SELECT r.*,s.name AS student_name FROM exam_results r JOIN students s ON s.id=r.student_id "
                         "WHERE exam_id=? ORDER BY s.name",
                         {std::string(exam_id)});
  if (!rows) return error_result(rows.error());
  Json roster = Json::array();
  for (auto& row : *rows) roster.push_back(std::move(row));
  return roster;
}

// The gate for changes to an existing exam. A client that read revision 4 is refused once another
// save has made it 5; a request without a revision is refused the same way. Call it inside the
// transaction that does the write, so that the revision checked is the one being replaced.
OpResult load_exam_for_change(Repository& repository, const exams::ExamChange& change) {
  auto id = required_text(change.id, kIdLabel);
  if (!id) return error_result(id.error());
  auto stored = load_record(repository.db(), "exams", *id);
  if (!stored) return stored;
  const auto stored_revision = stored->find("revision");
  if (!change.revision || stored_revision == stored->end() || !same_json_value(*stored_revision, *change.revision)) {
    return error_result(std::string(kConflict));
  }
  if ((*stored)["archived"] == 1) return error_result("VALIDATION: Archived exams are read-only.");
  return stored;
}

// Call this after the result rows are written, because the lock is computed from them. MAX makes
// the lock permanent: with structure_locked at 1 and every result back to not_entered, MAX(1,0) is
// still 1. The id is bound twice, once for the subquery and once for the row to update.
Done bump_exam_revision(Repository& repository, const std::string& exam_id) {
  auto done = write(repository,
                    "UPDATE exams SET revision=revision+1,structure_locked=MAX(structure_locked,EXISTS(SELECT 1 FROM "
                    "exam_results WHERE exam_id=? AND status!='not_entered')) WHERE id=?",
                    {exam_id, exam_id});
  if (!done) return std::unexpected(done.error());
  return {};
}

// Must run before the commit, so that the change and its audit entry are stored together or not at
// all. An unknown author stops the change too.
Done record_exam_audit(Repository& repository, const std::string& exam_id, const std::string& reason,
                       const Json& before, const Json& after) {
  const std::string id = new_uuid_v4();
  auto actor = audit_author(repository);
  if (!actor) return std::unexpected(actor.error());
  const std::string created_at = rfc3339_utc(repository.clock->now());
  // The values are bound by position, so their order must match the columns of exam_audit.
  auto done = write(repository, "INSERT INTO exam_audit VALUES(?,?,?,?,?,?,?)",
                    {id, exam_id, *actor, created_at, reason, compact_json(before), compact_json(after)});
  if (!done) return std::unexpected(done.error());
  return {};
}

// Creates an exam or updates the one with the given id. Most input is checked before the
// transaction opens; the reason and description wait until the stored exam and its class have been
// read.
OpResult save_exam(Repository& repository, const Json& json) {
  const exams::ExamDraft input = exams::read_exam_draft(json);
  auto exam_id = exam_id_to_save(input);
  if (!exam_id) return error_result(exam_id.error());
  auto title = validate_name(input.title, "title", kTextMax, true);
  if (!title) return error_result(title.error());
  auto exam_date = required_text(input.exam_date, "examDate");
  if (!exam_date) return error_result(exam_date.error());
  if (auto date = validate_date(*exam_date); !date) return error_result(date.error());
  auto academic_year = required_text(input.academic_year, "academicYear");
  if (!academic_year) return error_result(academic_year.error());
  auto max_mark_units = checked_max_mark_units(input.max_mark_units);
  if (!max_mark_units) return error_result(max_mark_units.error());
  auto class_id = required_text(input.class_id, "classId");
  if (!class_id) return error_result(class_id.error());

  auto transaction = begin(repository);
  if (!transaction) return error_result(transaction.error());

  auto found = query_rows(repository.db(), "SELECT * FROM exams WHERE id=?", {*exam_id});
  if (!found) return error_result(found.error());
  std::optional<Json> stored;
  if (!found->empty()) {
    // Only an existing exam has a revision to compare. A given id that matches no row creates an
    // exam under that id.
    auto guarded = load_exam_for_change(repository, input.change);
    if (!guarded) return guarded;
    // Keeps the row as it was before the upsert; it later supplies the snapshot names and the
    // before side of the audit.
    stored = std::move(found->front());

    auto entered = exam_has_entered_results(repository, *exam_id);
    if (!entered) return error_result(entered.error());
    // structure_locked covers marks that were entered once and cleared since. A new maximum would
    // change the meaning of stored marks, 40 of 50 becoming 40 of 100, and a new class would
    // delete the results.
    const bool locked = *entered || (*stored)["structure_locked"] == 1 || string_member(*stored, "state") == "published";
    if (locked && (string_member(*stored, "class_id") != *class_id ||
                   !same_json_value((*stored)["max_mark_units"], Json(*max_mark_units)))) {
      return error_result("VALIDATION: Class and maximum marks are locked after results are entered.");
    }
  }

  // The class must have a subject and an instructor even when the snapshot below comes from the
  // stored exam, so editing just a title fails if either is missing.
  auto class_row = load_record(repository.db(), "classes", *class_id);
  if (!class_row) return class_row;
  const Json& subject_id = (*class_row)["subject_id"];
  if (!subject_id.is_string()) return error_result("VALIDATION: Complete class setup first.");
  auto subject = load_record(repository.db(), "subjects", subject_id.get<std::string>());
  if (!subject) return subject;
  const Json& instructor_id = (*class_row)["instructor_id"];
  if (!instructor_id.is_string()) return error_result("VALIDATION: Complete class setup first.");
  auto teacher = load_record(repository.db(), "teachers", instructor_id.get<std::string>());
  if (!teacher) return teacher;

  // False for a new exam as well, which therefore takes the live names and gets its first roster
  // below.
  const bool class_unchanged = stored && string_member(*stored, "class_id") == *class_id;
  auto reason = stored ? change_reason(*stored, input.change, "Exam details") : std::string("Exam details");
  if (!reason) return error_result(reason.error());
  auto description = validate_text(input.description, "Description", 2000, false);
  if (!description) return error_result(description.error());

  // A class change takes the new class's subject and instructor; otherwise the names shown with
  // the exam stay those of the day it was set.
  const Json& snapshot_source_subject = class_unchanged ? *stored : *subject;
  const Json& snapshot_source_teacher = class_unchanged ? *stored : *teacher;
  // The same value sits under different keys: the exam row holds subject_id, the subject's own row
  // holds id. If a subject is renamed, an exam that keeps its class still shows the old name after
  // an edit.
  const std::string snapshot_subject_id = string_member(snapshot_source_subject, class_unchanged ? "subject_id" : "id");
  const std::string snapshot_subject_name = string_member(snapshot_source_subject, class_unchanged ? "subject_name" : "name");
  const std::string snapshot_teacher_id = string_member(snapshot_source_teacher, class_unchanged ? "teacher_id" : "id");
  const std::string snapshot_teacher_name = string_member(snapshot_source_teacher, class_unchanged ? "teacher_name" : "name");

  // State, archived and the starting revision 1 apply only to a new row. On conflict the first two
  // stay as stored and the revision goes up by one, so calling bump_exam_revision here as well
  // would count the save twice.
  auto upserted = write(
      repository,
      "INSERT INTO exams(id,title,class_id,subject_id,subject_name,teacher_id,teacher_name,exam_date,academic_year,"
      "max_mark_units,description,state,archived,revision) VALUES(?,?,?,?,?,?,?,?,?,?,?,'draft',0,1) ON CONFLICT(id) DO "
      "UPDATE SET title=excluded.title,class_id=excluded.class_id,subject_id=excluded.subject_id,subject_name=excluded."
      "subject_name,teacher_id=excluded.teacher_id,teacher_name=excluded.teacher_name,exam_date=excluded.exam_date,"
      "academic_year=excluded.academic_year,max_mark_units=excluded.max_mark_units,description=excluded.description,"
      "revision=exams.revision+1",
      {*exam_id, *title, *class_id, snapshot_subject_id, snapshot_subject_name, snapshot_teacher_id,
       snapshot_teacher_name, *exam_date, *academic_year, *max_mark_units, *description});
  if (!upserted) return error_result(upserted.error());

  // Rebuilds the roster from the active enrollments. For an existing exam the lock check has
  // already refused a class change if anything was entered, so the deleted rows are all
  // not_entered. Saving with the same class leaves the roster alone, and later enrollments do not
  // join it by themselves.
  if (!class_unchanged) {
    if (auto done = write(repository, "DELETE FROM exam_results WHERE exam_id=?", {*exam_id}); !done) {
      return error_result(done.error());
    }
    if (auto done = write(repository,
                          "INSERT INTO exam_results SELECT ?,student_id,'not_entered',NULL FROM enrollments WHERE "
                          "class_id=? AND active=1",
                          {*exam_id, *class_id});
        !done) {
      return error_result(done.error());
    }
  }

  // Read back so that the audit and the reply carry the stored row with its new revision.
  auto after = load_record(repository.db(), "exams", *exam_id);
  if (!after) return after;
  if (auto audited = record_exam_audit(repository, *exam_id, *reason, stored ? *stored : Json(nullptr), *after);
      !audited) {
    return error_result(audited.error());
  }
  if (auto committed = commit(*transaction); !committed) return error_result(committed.error());
  return after;
}

// Applies a batch as a whole: one bad entry returns before the commit. Roster students not named
// in the batch keep their results.
OpResult save_exam_marks(Repository& repository, const Json& json) {
  const exams::MarksBatch input = exams::read_marks_batch(json, kMaxResultsPerBatch);
  auto transaction = begin(repository);
  if (!transaction) return error_result(transaction.error());
  auto stored = load_exam_for_change(repository, input.change);
  if (!stored) return stored;
  auto exam_id = required_text(input.change.id, kIdLabel);
  if (!exam_id) return error_result(exam_id.error());
  auto reason = change_reason(*stored, input.change, "Marks entry");
  if (!reason) return error_result(reason.error());
  // Has to be read before the loop below, which overwrites these rows. The audit records the whole
  // roster, not just the students in the batch.
  auto before = exam_roster(repository, *exam_id);
  if (!before) return before;

  if (!input.results) return error_result("VALIDATION: Enter results.");
  const std::vector<exams::ResultEntry>& results = *input.results;
  const bool published = string_member(*stored, "state") == "published";
  // If the maximum cannot be read it counts as 0, so no mark above 0 is accepted.
  const auto max_mark_units = int64_value((*stored)["max_mark_units"]).value_or(0);

  std::unordered_set<std::string> seen;
  seen.reserve(results.size());
  for (const exams::ResultEntry& result : results) {
    auto student_id = required_text(result.student_id, "studentId");
    if (!student_id) return error_result(student_id.error());
    // The checked id is compared, not the raw text. Without this, a second entry for a student
    // would silently replace the first.
    if (!seen.insert(*student_id).second) return error_result("VALIDATION: Duplicate student result.");
    auto status = required_text(result.status, "status");
    if (!status) return error_result(status.error());
    if (*status != "scored" && *status != "absent" && *status != "exempt" && *status != "not_entered") {
      return error_result("VALIDATION: Invalid result status.");
    }
    // Keeps the condition publish_exam enforced: a published exam has no open entry.
    if (*status == "not_entered" && published) return error_result("VALIDATION: Published results must be resolved.");

    const std::optional<Json>& marks = result.mark_units;
    SqlValue mark_value = nullptr;
    if (*status == "scored") {
      const auto value = marks ? int64_value(*marks) : std::nullopt;
      // Both ends are allowed: with a maximum of 5000, 0 and 5000 pass and 5001 is refused.
      if (!value || *value < 0 || *value > max_mark_units) {
        return error_result("VALIDATION: Marks exceed the allowed range.");
      }
      mark_value = *value;
    } else if (marks && !marks->is_null()) {
      // An explicit null passes like an absent member, but a number is refused, even 0, so an
      // absence is never stored as a zero mark.
      return error_result("VALIDATION: Non-scored results cannot contain marks.");
    }

    auto changed = write(repository, "UPDATE exam_results SET status=?,mark_units=? WHERE exam_id=? AND student_id=?",
                         {*status, mark_value, *exam_id, *student_id});
    if (!changed) return error_result(changed.error());
    // Zero changed rows means the student has no row for this exam; entering marks does not extend
    // the roster.
    if (*changed != 1) return error_result("VALIDATION: Student is not on this exam roster.");
  }

  // Follows the updates so that the first entered result sets the lock within the same change.
  if (auto bumped = bump_exam_revision(repository, *exam_id); !bumped) return error_result(bumped.error());
  auto after = exam_roster(repository, *exam_id);
  if (!after) return after;
  if (auto audited = record_exam_audit(repository, *exam_id, *reason, *before, *after); !audited) {
    return error_result(audited.error());
  }
  if (auto committed = commit(*transaction); !committed) return error_result(committed.error());
  // Answers the exam row rather than the roster; it holds the raised revision that the next change
  // must send.
  return load_record(repository.db(), "exams", *exam_id);
}

// Only drafts qualify, since the new not_entered row would leave a published exam unresolved. The
// stored row is taken as given: revision and archived flag are not checked here.
Done add_exam_student(Repository& repository, const Json& stored, const exams::RosterAddition& input) {
  if (string_member(stored, "state") != "draft") return std::unexpected(std::string("VALIDATION: Add students before publishing."));
  auto student_id = required_text(input.student_id, "studentId");
  if (!student_id) return std::unexpected(student_id.error());
  auto count = query_rows_raw(repository.db(),
                              "SELECT COUNT(*) AS enrolled FROM enrollments WHERE student_id=? AND class_id=? AND active=1",
                              {*student_id, string_member(stored, "class_id")});
  if (!count) return std::unexpected(academic_db_error(count.error()));
  // The count is 0 for a student who is unknown, inactive or enrolled only in another class.
  if (count->empty() || (*count)[0]["enrolled"] != 1) {
    return std::unexpected(std::string("VALIDATION: Select an enrolled student."));
  }
  auto inserted = write(repository, "INSERT INTO exam_results VALUES(?,?,'not_entered',NULL)",
                        {string_member(stored, "id"), *student_id});
  if (!inserted) return std::unexpected(inserted.error());
  return {};
}

Done publish_exam(Repository& repository, const std::string& exam_id) {
  auto roster = exam_roster(repository, exam_id);
  if (!roster) return std::unexpected(roster.error());
  // Starting from the size check matters: the loop finds nothing open in an empty roster, which
  // would otherwise be publishable.
  bool resolved = !roster->empty();
  for (const Json& entry : *roster) {
    if (string_member(entry, "status") == "not_entered") resolved = false;
  }
  if (!resolved) return std::unexpected(std::string("VALIDATION: Resolve every roster entry before publishing."));
  auto done = write(repository, "UPDATE exams SET state='published' WHERE id=?", {exam_id});
  if (!done) return std::unexpected(done.error());
  return {};
}

// Sets only the flag; state and results stay. From then on load_exam_for_change refuses the exam.
// An id without a row changes nothing and still succeeds.
Done archive_exam(Repository& repository, const std::string& exam_id) {
  auto done = write(repository, "UPDATE exams SET archived=1 WHERE id=?", {exam_id});
  if (!done) return std::unexpected(done.error());
  return {};
}

}  // namespace quill
