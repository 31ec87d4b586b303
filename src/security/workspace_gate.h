#pragma once
// The workspace-lock gate: with a signed-in user whose workspace is locked, only the names that
// unlock or describe the workspace pass.
#include <optional>
#include <string>
#include <string_view>

#include "db/repository.h"

namespace quill {

[[nodiscard]] std::optional<std::string> workspace_lock_gate(Repository& repository, std::string_view method);

}  // namespace quill
