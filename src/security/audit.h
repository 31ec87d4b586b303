#pragma once
// The security audit trail: one appended row per security event, written on the caller's
// connection so that it commits or rolls back with the caller's transaction.
#include <expected>
#include <string>
#include <string_view>

#include "db/repository.h"

namespace quill {

// Actions: workspace_locked, workspace_unlocked, pin_rejected, pin_configured,
// initial_setup_completed, keyboard_attendance. The actor is the signed-in user.
std::expected<void, std::string> record_security_audit(Repository& repository, std::string_view action,
                                                       std::string_view class_id);

}  // namespace quill
