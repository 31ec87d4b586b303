#include "fees/router.h"

#include <array>

#include "academic/attendance.h"

namespace quill {
namespace {

using Handler = OpResult (*)(Repository&, const Json&);

struct Route {
  std::string_view name;
  Handler handler;  // none yet: the name answers the unknown-name text until its handler exists
};

OpResult refuse_void(Repository&, const Json&) { return void_payment(); }
OpResult refuse_adjust(Repository&, const Json&) { return adjust_charge(); }

// Grouped by byte length, so a name is compared only with the names of its own length.
constexpr std::array kRoutes = {
    Route{"feeAudit", nullptr},
    Route{"getReceipt", nullptr},
    Route{"billingDues", nullptr},
    Route{"voidPayment", refuse_void},
    Route{"listCharges", nullptr},
    Route{"issueCharges", nullptr},
    Route{"adjustCharge", refuse_adjust},
    Route{"listPayments", nullptr},
    Route{"setStudentFee", nullptr},
    Route{"applyFeeOffer", nullptr},
    Route{"recordPayment", nullptr},
    Route{"studentBilling", nullptr},
    Route{"previewCharges", nullptr},
    Route{"findStudentByCard", find_student_by_card},
    Route{"studentAttendance", student_attendance_list},
    Route{"recordMonthlyPayment", nullptr},
    Route{"studentAttendancePage", student_attendance_page},
};

constexpr std::string_view kUnknown = "UNKNOWN_OPERATION: Unknown fee operation.";
constexpr std::string_view kOwnerOnly = "FORBIDDEN: Only the owner can correct fees or backdate payments.";

}  // namespace

OpResult dispatch_fee_operation(Repository& repository, std::string_view name, const Json& input) {
  if (name.size() < 8 || name.size() > 21) return error_result(std::string(kUnknown));
  for (const Route& route : kRoutes) {
    if (route.name.size() != name.size() || route.name != name) continue;
    if (route.handler == nullptr) break;
    return route.handler(repository, input);
  }
  return error_result(std::string(kUnknown));
}

std::expected<void, std::string> require_fee_owner(const Repository& repository) {
  if (repository.session && repository.session->is_object()) {
    const auto role = repository.session->find("role");
    if (role != repository.session->end() && role->is_string() && role->get_ref<const std::string&>() == "owner") {
      return {};
    }
  }
  return std::unexpected(std::string(kOwnerOnly));
}

OpResult void_payment() { return error_result("VALIDATION: Payment voiding is no longer available."); }

OpResult adjust_charge() {
  return error_result("VALIDATION: Existing monthly fees cannot be edited. Use a monthly fee offer.");
}

}  // namespace quill
