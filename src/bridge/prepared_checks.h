#pragma once
// The slow, pure parts of some operations (checking uploads, reading a camera frame, deriving the
// PIN's key), done on the operation's own thread before it takes the repository lock, so that
// every other operation goes on meanwhile. The operation then finds the results in this thread's
// prepared work (core/prepared_work.h); the outcome is the same as if it had done the work itself.
#include <string>

#include "app_state.h"
#include "core/result.h"

namespace quill {

// Takes the repository lock only briefly, to see that someone is signed in and to read what the
// PIN's key needs; answers once the work is done. Anything it cannot prepare is left to the
// operation.
void prepare_outside_lock(AppState& state, const std::string& method, const Json& input);

}  // namespace quill
