/*
 * Maps operation names to handlers through one constant table. Dispatching and the membership test
 * both search it with the same lookup, so they cannot disagree about which names are served. The
 * handlers share one signature, and their results go back to the caller unchanged.
 */
#include "fees/router.h"

#include <array>

#include "core/route_table.h"
#include "fees/audit.h"
#include "fees/charge_list.h"
#include "fees/charge_preview.h"
#include "fees/concessions.h"
#include "fees/dues_walk.h"
#include "fees/monthly_payment.h"
#include "fees/payments.h"
#include "fees/receipts.h"
#include "fees/student_billing.h"
#include "fees/student_fee.h"

namespace quill {
namespace {

using Handler = OpResult (*)(Repository&, const Json&);

struct Route {
  std::string_view name;
  Handler handler;
};

// These two fit the refusals, which take no arguments, to the Handler signature. The names stay in
// the table so that callers get the specific refusal instead of the unknown-operation error.
[[nodiscard]] OpResult refuse_void(Repository&, const Json&) { return void_payment(); }
[[nodiscard]] OpResult refuse_adjust(Repository&, const Json&) { return adjust_charge(); }

// Grouped by byte length, so a name is compared only with the names of its own length.
constexpr std::array kRoutes = {
    Route{"feeAudit", fee_audit_trail},
    Route{"getReceipt", get_receipt},
    Route{"billingDues", billing_dues},
    Route{"voidPayment", refuse_void},
    Route{"listCharges", list_charges},
    Route{"issueCharges", issue_charges},
    Route{"adjustCharge", refuse_adjust},
    Route{"listPayments", list_payments},
    Route{"setStudentFee", set_student_fee},
    Route{"applyFeeOffer", apply_fee_offer},
    Route{"recordPayment", record_payment_op},
    Route{"studentBilling", student_billing},
    Route{"previewCharges", preview_charges},
    Route{"recordMonthlyPayment", record_monthly_payment},
};
// Adding an operation means placing it among the names of its own length and raising this count;
// the next check stops the build if a name appears twice.
static_assert(kRoutes.size() == 14);
static_assert(names_are_distinct(kRoutes));
constexpr NameLengths kNameLengths = name_lengths(kRoutes);

constexpr std::string_view kUnknown = "UNKNOWN_OPERATION: Unknown fee operation.";

}  // namespace

OpResult dispatch_fee_operation(Repository& repository, std::string_view name, const Json& input) {
  const Route* route = find_route(kRoutes, kNameLengths, name);
  if (route == nullptr) return error_result(std::string(kUnknown));
  return route->handler(repository, input);
}

// Also true for voidPayment and adjustCharge, although both always refuse.
bool is_fee_operation(std::string_view name) { return find_route(kRoutes, kNameLengths, name) != nullptr; }

OpResult void_payment() { return error_result("VALIDATION: Payment voiding is no longer available."); }

OpResult adjust_charge() {
  return error_result("VALIDATION: Existing monthly fees cannot be edited. Use a monthly fee offer.");
}

}  // namespace quill
