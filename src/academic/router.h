#pragma once
// The academic operation router: records, attendance, and the fee operations it hands on.
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"
#include "security/prepare_step.h"

namespace quill {

// The single entry of the 54 academic operation names; any other name answers
// "UNKNOWN_OPERATION: Unknown academic operation.". The caller has checked the session. `prepared`
// is what the route's step (academic_prepare_step) made of `input`, when it ran.
[[nodiscard]] OpResult dispatch_academic(Repository& repository, const std::string& method, const Json& input,
                           const PreparedInput& prepared = {});

// The step before the repository lock of the route serving `name`, or null when it has none.
[[nodiscard]] PrepareStep academic_prepare_step(std::string_view name);

// Whether dispatch_academic serves `name`: the application router asks here instead of keeping
// its own list of the names.
[[nodiscard]] bool is_academic_operation(std::string_view name);

// listHalls, saveHall and setHallActive.
[[nodiscard]] OpResult dispatch_hall_operation(Repository& repository, const std::string& method, const Json& input);

// getReceiptDesign and saveReceiptDesign (owner only) and lookupReceipt.
[[nodiscard]] OpResult dispatch_receipt_operation(Repository& repository, const std::string& method, const Json& input);

// {"attendanceWindows": true}.
Json academic_capabilities();

}  // namespace quill
