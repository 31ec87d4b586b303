#pragma once
// The exam and analytics router; reached only by a signed-in owner.
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// Routes one of the ten exam and analytics names; any other name answers "Unknown academic
// operation.".
[[nodiscard]] OpResult dispatch_exams(Repository& repository, const std::string& method, const Json& input);

// Whether `name` is one dispatch_exams serves: the application router asks here instead of keeping
// its own list of the names.
[[nodiscard]] bool is_exam_operation(std::string_view name);

}  // namespace quill
