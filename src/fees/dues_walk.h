#pragma once
// billingDues: the owed rows of one month across the enrolled students, billing every walked
// student's due months on the way.
#include "core/result.h"
#include "db/repository.h"

namespace quill {

// billingDues: the unpaid and partly paid rows of one month (and optionally one class).
[[nodiscard]] OpResult billing_dues(Repository& repository, const Json& input);

}  // namespace quill
