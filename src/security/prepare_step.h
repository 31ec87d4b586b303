#pragma once
// A route's optional step before the repository lock. Some operations begin with slow work that
// needs no database, or only a brief look at it (reading a camera frame, checking uploads,
// deriving the PIN's key); the bridge runs the step of the operation's route on the operation's
// own thread before it takes the lock, so every other operation goes on meanwhile, and hands what
// the step made to the route's handler with the input. A handler given nothing does the work
// itself under the lock, with the same answer.
#include <any>
#include <functional>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// What a step made of an input: a typed request its route's handler takes in place of reading the
// input again, or nothing when the step left its results in this thread's prepared work
// (core/prepared_work.h) or did not run.
using PreparedInput = std::any;

// Runs `look` on the repository under its lock, briefly, when someone is signed in; a step reads
// through it what its slow work needs. The lock is released before the step goes on.
using BriefLook = std::function<void(const std::function<void(Repository&)>& look)>;

// A route's step: runs without the repository lock, reads nothing but `input` and what it sees
// through `look`, and changes nothing.
using PrepareStep = PreparedInput (*)(const Json& input, const BriefLook& look);

// The step of the operations that check the shared PIN: derives the PIN's key for the input ahead,
// where a check would come to it, and leaves it for verify_security_pin.
PreparedInput prepare_pin_key(const Json& input, const BriefLook& look);

}  // namespace quill
