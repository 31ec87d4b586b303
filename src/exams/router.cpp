/*
 * Maps an operation name to its handler through a compile-time table and runs it once the owner
 * check has passed. Reading operations query the database and return rows or a report. Adding a
 * student, publishing and archiving share one guarded sequence that differs only in the step
 * passed in, while saving an exam or its marks is handed whole to functions outside that sequence.
 * Failures travel back as error results.
 */
#include "exams/router.h"

#include <array>
#include <string_view>

#include "core/input_text.h"
#include "core/route_table.h"
#include "db/field_checks.h"
#include "db/settings.h"
#include "db/sql.h"
#include "exams/analytics.h"
#include "exams/csv_report.h"
#include "exams/exams.h"
#include "exams/input.h"
#include "security/owner_gate.h"

namespace quill {
namespace {

// Gives the trimmed id, or a validation message when it is empty or longer than 240 characters.
[[nodiscard]] std::expected<std::string, std::string> read_id(const Json& input) {
  return validate_text(string_member(input, "id"), "id", 240, true);
}

// Moves the rows into a JSON array; a query without matches gives an empty array, not an error.
[[nodiscard]] OpResult rows_as_array(std::expected<Rows, std::string> rows) {
  if (!rows) return error_result(rows.error());
  Json array = Json::array();
  for (auto& row : *rows) array.push_back(std::move(row));
  return array;
}

[[nodiscard]] OpResult list_exams(Repository& repository) {
  return rows_as_array(query_rows(repository.db(),
                                  "SELECT e.*,c.name AS class_name FROM exams e JOIN classes c ON c.id=e.class_id ORDER "
                                  "BY exam_date DESC,title"));
}

[[nodiscard]] OpResult academic_audit(Repository& repository, const Json& input) {
  auto id = read_id(input);
  if (!id) return error_result(id.error());
  return rows_as_array(query_rows(repository.db(),
                                  "SELECT a.*,u.name AS operator FROM exam_audit a JOIN users u ON u.id=a.actor_id "
                                  "WHERE exam_id=? ORDER BY created_at DESC",
                                  {*id}));
}

// addExamStudent, publishExam and archiveExam: the guard, the operation's own step, a plain
// revision bump and an audit row named after the operation, all in one transaction.
template <class Step>
[[nodiscard]] OpResult guarded_change(Repository& repository, const exams::ExamChange& change, const std::string& reason, Step step) {
  // Opened before the guard reads, so the revision it compares belongs to the same database state
  // that the writes build on. Every failure below returns before the commit.
  auto transaction = Transaction::begin(repository.db(), Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  auto before = load_exam_for_change(repository, change);
  if (!before) return before;
  // The guard receives the id as sent; this produces the trimmed form that the step, the update
  // and the audit row use, so " e1 " becomes "e1".
  auto id = validate_text(change.id, "id", 240, true);
  if (!id) return error_result(id.error());
  // Runs after the guard and before the revision bump, so a refused step leaves the revision
  // untouched.
  if (auto done = step(*before, *id); !done) return error_result(done.error());
  if (auto bumped = execute(repository.db(), "UPDATE exams SET revision=revision+1 WHERE id=?", {*id}); !bumped) {
    return error_result(academic_db_error(bumped.error()));
  }
  // Read after both the step and the bump, so the audit row and the answer show the final state:
  // if the step leaves the revision alone, 4 in the before record is 5 here.
  auto after = load_record(repository.db(), "exams", *id);
  if (!after) return after;
  if (auto audited = record_exam_audit(repository, *id, reason, *before, *after); !audited) {
    return error_result(audited.error());
  }
  // The audit row is written before this, so a change is not committed without its audit entry.
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  return after;
}

using Handler = OpResult (*)(Repository&, const Json& input);

// The handlers are plain function pointers, so the lambdas in the table cannot capture anything;
// what they need arrives as arguments.
struct Route {
  std::string_view name;
  Handler handler;
};

// Grouped by byte length, so a name is compared only with the names of its own length.
constexpr std::array kRoutes = {
    Route{"saveExam", [](Repository& r, const Json& in) { return save_exam(r, in); }},
    Route{"listExams", [](Repository& r, const Json&) { return list_exams(r); }},
    Route{"examRoster",
          [](Repository& r, const Json& in) -> OpResult {
            auto id = read_id(in);
            if (!id) return error_result(id.error());
            return exam_roster(r, *id);
          }},
    Route{"publishExam",
          [](Repository& r, const Json& in) {
            // The step ignores the stored record and works from the trimmed id. Capturing by
            // reference is sound because guarded_change calls the step before it returns.
            return guarded_change(r, exams::read_exam_change(in), "publishExam",
                                  [&](const Json&, const std::string& id) { return publish_exam(r, id); });
          }},
    Route{"archiveExam",
          [](Repository& r, const Json& in) {
            return guarded_change(r, exams::read_exam_change(in), "archiveExam",
                                  [&](const Json&, const std::string& id) { return archive_exam(r, id); });
          }},
    Route{"academicCsv",
          [](Repository& r, const Json& in) -> OpResult {
            // The summary is computed as a value first, and a failure is returned as it is, so the
            // CSV text is built only from a successful summary.
            auto summary = academic_summary_value(r, in);
            if (!summary) return summary;
            return json_string(academic_csv(*summary));
          }},
    Route{"saveExamMarks", [](Repository& r, const Json& in) { return save_exam_marks(r, in); }},
    Route{"academicAudit", [](Repository& r, const Json& in) { return academic_audit(r, in); }},
    Route{"addExamStudent",
          [](Repository& r, const Json& in) {
            const exams::RosterAddition addition = exams::read_roster_addition(in);
            // Here the step takes the stored record, the same one that becomes the before side of
            // the audit row, and ignores the id.
            return guarded_change(r, addition.change, "addExamStudent", [&](const Json& stored, const std::string&) {
              return add_exam_student(r, stored, addition);
            });
          }},
    Route{"academicSummary", [](Repository& r, const Json& in) { return academic_summary(r, in); }},
};
// A lookup yields one route per name, so a duplicate would leave a handler unreachable; this stops
// the build instead.
static_assert(names_are_distinct(kRoutes));
// Derived from the table, so a new route must join the group of its length: publishExam,
// archiveExam and academicCsv sit together with 11 bytes each.
constexpr NameLengths kNameLengths = name_lengths(kRoutes);

}  // namespace

OpResult dispatch_exams(Repository& repository, const std::string& method, const Json& input) {
  // Checked again here, whatever the operation router did.
  if (!owner_signed_in(repository)) return error_result(std::string(kOwnerOnly));
  // The lookup comes after the owner check, so a caller who is not signed in as owner gets the
  // same refusal for known and unknown names.
  const Route* route = find_route(kRoutes, kNameLengths, method);
  if (route == nullptr) return error_result("Unknown academic operation.");
  return route->handler(repository, input);
}

// Uses the same table as the dispatcher, so the two cannot disagree about a name; it does not
// check for the owner.
bool is_exam_operation(std::string_view name) { return find_route(kRoutes, kNameLengths, name) != nullptr; }

}  // namespace quill
