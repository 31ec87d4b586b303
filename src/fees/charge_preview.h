#pragma once
// A class's charges for one month, previewed and issued by hand for a list of students. The amount
// is always the month's fee as billing determines it; issuing for an ended enrolment or an
// inactive student is a correction, the owner's, with a reason.
#include "core/result.h"
#include "db/repository.h"

namespace quill {

// previewCharges: `Issue` -> one row per distinct student; writes nothing.
[[nodiscard]] OpResult preview_charges(Repository& repository, const Json& input);
// issueCharges: `Issue` -> {created, skipped}; every check passes for every student first.
[[nodiscard]] OpResult issue_charges(Repository& repository, const Json& input);

}  // namespace quill
