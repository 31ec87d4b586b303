#pragma once
// The exam and analytics router; reached only by a signed-in owner.
#include <string>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

[[nodiscard]] OpResult dispatch_exams(Repository& repository, const std::string& method, const Json& input);

}  // namespace quill
