#pragma once
// The step of an operation's route that runs before the repository lock (security/prepare_step.h):
// run here on the operation's own thread, so that every other operation goes on meanwhile. The
// routers' tables say which operations have one.
#include <string>

#include "app_state.h"
#include "core/result.h"
#include "security/prepare_step.h"

namespace quill {

// Runs the step of `method`'s route, taking the repository lock only briefly (to see that someone
// is signed in, and for what the step reads through its look); answers what the step made, for
// dispatch_prepared_operation. Strangers and operations without a step get nothing: their
// operation does all its work itself.
[[nodiscard]] PreparedInput prepare_outside_lock(AppState& state, const std::string& method, const Json& input);

}  // namespace quill
