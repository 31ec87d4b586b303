#pragma once
// The synchronous router of every data operation; runs with the repository lock held.
#include <string>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

[[nodiscard]] OpResult dispatch_operation(Repository& repository, const std::string& method, const Json& input);

}  // namespace quill
