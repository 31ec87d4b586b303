#pragma once
// studentBilling: one student's months, balances and classes. Reading a student's fees bills the
// months that are due on the way, so the answer shows the charges as they stand.
#include <chrono>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// studentBilling: the student's months, balances and classes, billing due months on the way.
[[nodiscard]] OpResult student_billing(Repository& repository, const Json& input);
[[nodiscard]] OpResult student_billing_at(Repository& repository, const Json& input, std::chrono::system_clock::time_point instant);

}  // namespace quill
