#pragma once
// The first-login details each user gives once (phone, country, business type, address).
#include "core/result.h"
#include "db/repository.h"

namespace quill {

// The operation completeInitialSetup; answers WorkspaceSecurityStatus.
[[nodiscard]] OpResult complete_initial_setup(Repository& repository, const Json& input);

}  // namespace quill
