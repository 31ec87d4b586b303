#pragma once
// The academic operation router: records, attendance, and the fee operations it hands on.
#include <string>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

OpResult dispatch_academic(Repository& repository, const std::string& method, const Json& input);

}  // namespace quill
