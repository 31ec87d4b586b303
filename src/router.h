#pragma once
// The synchronous router of every data operation; runs with the repository lock held.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"
#include "security/prepare_step.h"

namespace quill {

[[nodiscard]] OpResult dispatch_operation(Repository& repository, const std::string& method, const Json& input);

// The same, handing the route's handler what its step before the lock (prepare_step) made of
// `input`; the answer is the one dispatch_operation gives.
[[nodiscard]] OpResult dispatch_prepared_operation(Repository& repository, const std::string& method, const Json& input,
                                     const PreparedInput& prepared);

// The workspace-lock gate's refusal of `method`, worded as the operation answers: where the
// gate's own read met a failing disk, an operation that answers in coded words keeps its code.
[[nodiscard]] std::optional<std::string> workspace_gate_refusal(Repository& repository, std::string_view method);

// The step before the repository lock of the route serving `method`, or null when it has none.
[[nodiscard]] PrepareStep prepare_step(std::string_view method);

}  // namespace quill
