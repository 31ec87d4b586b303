/*
 * Works out, for a list of students, what one class's monthly charge would be, and turns that
 * result into charges on request. preview_charges checks the request and each student, and returns
 * rows that carry the amount and the id of a charge already there. issue_charges runs the same
 * preview inside its transaction and inserts a charge and an audit entry for each row without such
 * an id. One failing student therefore refuses the whole request before the first insert.
 */
#include "fees/charge_preview.h"

#include <unordered_set>

#include "core/input_text.h"
#include "core/json_integer.h"
#include "core/timestamp.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "fees/audit.h"
#include "fees/billing_periods.h"
#include "fees/charges.h"
#include "fees/fee_checks.h"
#include "fees/fee_inputs.h"
#include "fees/owner.h"
#include "platform/uuid.h"
#include "security/audit.h"

namespace quill {
namespace {

// The limit applies to the list as sent, before repeated ids are dropped.
constexpr std::size_t kMostStudents = 5000;

}  // namespace

OpResult preview_charges(Repository& repository, const Json& input) {
  auto issue = read_issue(input);
  if (!issue) return error_result(issue.error());
  if (auto parsed = parse_month(issue->month); !parsed) return error_result(parsed.error());
  if (issue->student_ids.empty() || issue->student_ids.size() > kMostStudents) {
    return error_result("VALIDATION: Select students.");
  }
  // One instant for the whole request, so every student is previewed against the same month.
  const auto instant = repository.clock->now();

  Json rows = Json::array();
  std::unordered_set<std::string> seen;
  for (const std::string& student_id : issue->student_ids) {
    // A repeated id is skipped, so the reply has one row per student and issuing cannot try to
    // charge the same student twice.
    if (!seen.insert(student_id).second) continue;
    auto student = load_record(repository.db(), "students", student_id);
    if (!student) return student;
    auto current = current_billing_month(repository, instant);
    if (!current) return error_result(current.error());
    // An existing charge supplies its own stored amount here; otherwise the amount comes from the
    // rate in force for the month.
    auto summary = month_fee_summary(repository, student_id, issue->class_id, issue->month, *current);
    if (!summary) return summary;
    const std::optional<std::int64_t> amount = int64_member(*summary, "amount_minor");
    if (!amount) return error_result("VALIDATION: Configure a class fee first.");
    const std::string currency = string_member(*summary, "currency");
    // Testing the member itself catches a currency that is missing or null, since both fail
    // is_string.
    if (!(*summary)["currency"].is_string()) return error_result("VALIDATION: Choose a valid currency.");
    // The number of digits is not used; the call is made for its error on a currency it does not
    // accept.
    if (auto digits = currency_digits(currency); !digits) return error_result(digits.error());
    if (*amount < 0 || *amount > 1'000'000'000'000) return error_result("VALIDATION: Invalid amount.");
    // A sent amount serves as a cross-check and is never written: if 5000 is sent and the month's
    // fee is 4500, the request is refused.
    if (issue->amount_minor && *issue->amount_minor != *amount) {
      return error_result("VALIDATION: Existing monthly fees cannot be edited. Use a monthly fee offer.");
    }

    auto enrolment = query_rows_raw(repository.db(), "SELECT active FROM enrollments WHERE student_id=? AND class_id=?",
                                    {student_id, issue->class_id});
    if (!enrolment) return error_result(academic_db_error(enrolment.error()));
    if (enrolment->empty()) return error_result("VALIDATION: Student has no enrollment in this class.");
    // A flag that is absent or not an integer differs from 1 as well, so it counts as inactive.
    // Either flag alone is enough to demand the owner and a reason.
    if (int64_member(enrolment->front(), "active") != 1 || int64_member(*student, "active") != 1) {
      if (auto owner = require_fee_owner(repository); !owner) return error_result(owner.error());
      if (auto reason = validate_text(issue->reason.value_or(""), "Reason", 500, true); !reason) {
        return error_result(reason.error());
      }
    }
    auto existing =
        query_rows_raw(repository.db(), "SELECT id FROM fee_charges WHERE student_id=? AND class_id=? AND month=?",
                       {student_id, issue->class_id, issue->month});
    if (!existing) return error_result(academic_db_error(existing.error()));

    Json row = Json::object();
    row["amount_minor"] = *amount;
    row["currency"] = currency;
    // A null id marks the student as still to be charged; issue_charges decides by this member.
    row["existing_id"] = existing->empty() ? Json(nullptr) : existing->front()["id"];
    row["student_id"] = student_id;
    row["student_name"] = (*student)["name"];
    rows.push_back(std::move(row));
  }
  return rows;
}

OpResult issue_charges(Repository& repository, const Json& input) {
  // The transaction opens before the preview, so the lookups for existing charges and the inserts
  // that rely on them belong to one unit. Rows become permanent at the commit below, which an
  // early return does not reach.
  auto transaction = Transaction::begin(repository.db(), Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  auto preview = preview_charges(repository, input);
  if (!preview) return preview;
  auto issue = read_issue(input);
  if (!issue) return error_result(issue.error());
  auto author = audit_author(repository);
  if (!author) return error_result(author.error());
  const std::string reason = issue->reason.value_or("Standard monthly charge");

  std::int64_t created = 0;
  for (const Json& row : *preview) {
    // The row is const, so its members must exist when read with []; preview_charges sets each one
    // used here.
    if (!row["existing_id"].is_null()) continue;
    const std::string id = new_uuid_v4();
    const std::string created_at = rfc3339_utc(repository.clock->now());
    const NewChargeRow charge{row["student_id"].get<std::string>(),
                              issue->class_id,
                              issue->month,
                              row["amount_minor"].get<std::int64_t>(),
                              row["currency"].get<std::string>(),
                              created_at,
                              *author};
    if (auto inserted = insert_fee_charge(repository.db(), id, charge); !inserted) return error_result(inserted.error());
    // The before record is null because the charge is new, and the preview row is kept as the
    // after record.
    if (auto audited = insert_fee_audit(repository, id, std::nullopt, "issue", reason, nullptr, row); !audited) {
      return error_result(audited.error());
    }
    ++created;
  }
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  // Skipped counts students who already had a charge, not repeated ids: five ids with one repeat
  // give four rows, and if one of those was charged before, the reply is 3 created and 1 skipped.
  return Json{{"created", created}, {"skipped", static_cast<std::int64_t>(preview->size()) - created}};
}

}  // namespace quill
