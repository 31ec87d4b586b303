#pragma once
// A student's own monthly fee in one class. The first fee takes effect in the month asked for;
// a correction, or a first fee for a month before billing began, is the owner's, needs a reason
// and takes effect only after the current billing month, so a month already due never changes.
#include "core/result.h"
#include "db/repository.h"

namespace quill {

// setStudentFee: {studentId, classId, month, amountMinor, currency, reason} -> true.
[[nodiscard]] OpResult set_student_fee(Repository& repository, const Json& input);

}  // namespace quill
