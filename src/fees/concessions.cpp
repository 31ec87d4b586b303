/*
 * Applies a discount to one student's charge for one class and month. apply_fee_offer settles the
 * input and the discount share first, then works inside one transaction: it gets the month's
 * charge, creating it if needed, computes the new amount with offer_amount, checks it against the
 * stored charge, and writes the update with its audit row. Expected refusals come back as error
 * results, and the charge is reloaded after the update so the caller sees the stored state.
 */
#include "fees/concessions.h"

#include "core/input_text.h"
#include "core/json_integer.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "fees/audit.h"
#include "fees/billing_periods.h"
#include "fees/charges.h"
#include "fees/fee_checks.h"
#include "security/accounts.h"

namespace quill {

// Adding 9999 before the integer division rounds up for a non-negative base: half of 999 is (5000
// * 999 + 9999) / 10000 = 500, not 499. A full discount still gives exactly 0, since 9999 / 10000
// truncates. For a base up to check_amount's limit the product stays near 10^16, well inside 64
// bits.
std::int64_t offer_amount(std::int64_t base, std::int64_t basis_points) {
  return ((10000 - basis_points) * base + 9999) / 10000;
}

OpResult apply_fee_offer(Repository& repository, const Json& input) {
  const auto instant = repository.clock->now();
  if (auto user = current_user(repository); !user) return user;
  auto named = read_student_class_month(input);
  if (!named) return error_result(named.error());
  const std::string& student_id = named->student_id;
  const std::string& class_id = named->class_id;
  const std::string& month = named->month;
  auto reason = validate_text(string_member(input, "reason"), "Reason", 500, true);
  if (!reason) return error_result(reason.error());
  if (auto parsed = parse_month(month); !parsed) return error_result(parsed.error());

  std::int64_t basis_points = 0;
  // A numeric share takes precedence over the offer word. When the member is present but unusable,
  // the call is refused instead of falling back to the word.
  if (input.contains("discountBasisPoints")) {
    const std::optional<std::int64_t> given = int64_value(input["discountBasisPoints"]);
    if (!given || *given < 0 || *given > 10000) {
      return error_result("VALIDATION: Discount must be between 0 and 100 percent.");
    }
    basis_points = *given;
  } else {
    const std::string word = string_member(input, "offer");
    if (word == "half") {
      basis_points = 5000;
    } else if (word == "free") {
      basis_points = 10000;
    } else {
      return error_result("VALIDATION: Enter a discount percentage.");
    }
  }
  auto current = current_billing_month(repository, instant);
  if (!current) return error_result(current.error());

  auto transaction = Transaction::begin(repository.db(), Transaction::Kind::Deferred);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  auto existing = month_charge(repository, student_id, class_id, month);
  if (!existing) return error_result(existing.error());
  // Only a month without a charge must lie in a billing period; one already charged can still get
  // an offer.
  if (!*existing) {
    auto covered = period_covers_month(repository, student_id, class_id, month);
    if (!covered) return error_result(covered.error());
    if (!*covered) return error_result("VALIDATION: This month is outside the enrollment period.");
  }
  auto summary = month_fee_summary(repository, student_id, class_id, month, *current);
  if (!summary) return summary;
  // A fee sent by the caller counts only when the month has no known amount. It is placed in the
  // in-memory summary, so this must come before the charge is issued from that summary.
  if ((*summary)["amount_minor"].is_null()) {
    const std::optional<std::int64_t> fee = int64_member(input, "monthlyFeeMinor");
    if (!fee) return error_result("VALIDATION: Enter the full monthly fee.");
    auto currency = required_fee_text(input, "currency");
    if (!currency) return error_result(currency.error());
    if (auto checked = check_amount(*currency, *fee); !checked) return error_result(checked.error());
    (*summary)["amount_minor"] = *fee;
    (*summary)["currency"] = *currency;
  }
  auto charge_id = issue_automatic_charge(repository, *summary);
  if (!charge_id) return error_result(charge_id.error());
  if (!*charge_id) return error_result("VALIDATION: Enter the full monthly fee.");
  auto before = load_charge(repository, **charge_id);
  if (!before) return before;
  if (int64_member(*before, "cancelled") == 1) return error_result("CONFLICT: This charge is cancelled.");

  const std::int64_t amount = int64_member(*before, "amount_minor").value_or(0);
  // Starting from the original amount keeps offers from compounding: on a fee of 10000 already
  // halved to 5000, a 7500 share gives 2500, not 1250. Without a stored original, the present
  // amount is the full fee.
  const std::int64_t base = int64_member(*before, "original_amount_minor").value_or(amount);
  const std::int64_t discounted = offer_amount(base, basis_points);
  // With 5000 now owed on a base of 10000, a 2500 share would raise the amount to 7500 and is
  // refused. An equal amount passes.
  if (discounted > amount) return error_result("CONFLICT: An existing offer cannot be reduced.");
  if (discounted < int64_member(*before, "paid_minor").value_or(0)) {
    return error_result("CONFLICT: An offer cannot reduce the fee below money already collected.");
  }
  // A charge with no stored share doesn't match even a share of 0, so it goes on to the update.
  if (int64_member(*before, "discount_basis_points") == basis_points) {
    // The same offer again changes nothing; a charge created on the way stays.
    if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
    return before;
  }

  // Only the exact half and full shares get a word, however they were requested; other shares
  // store null.
  const SqlValue concession = basis_points == 5000    ? SqlValue(std::string("half"))
                              : basis_points == 10000 ? SqlValue(std::string("free"))
                                                      : SqlValue(nullptr);
  if (auto updated = execute(repository.db(),
                             "UPDATE fee_charges SET original_amount_minor=?,amount_minor=?,concession=?,"
                             "discount_basis_points=? WHERE id=?",
                             {base, discounted, concession, basis_points, **charge_id});
      !updated) {
    return error_result(academic_db_error(updated.error()));
  }
  auto after = load_charge(repository, **charge_id);
  if (!after) return after;
  // The audit row goes in before the commit, so the changed amount and its reason are stored
  // together.
  if (auto audited = insert_fee_audit(repository, **charge_id, std::nullopt, "offer", *reason, *before, *after);
      !audited) {
    return error_result(audited.error());
  }
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  return after;
}

}  // namespace quill
