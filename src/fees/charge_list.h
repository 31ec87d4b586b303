#pragma once
// listCharges: the charges as they are stored, filtered, without billing anything.
#include "core/result.h"
#include "db/repository.h"

namespace quill {

// listCharges: charges filtered by student, class and month, newest month first.
[[nodiscard]] OpResult list_charges(Repository& repository, const Json& input);

}  // namespace quill
