#pragma once
// The security audit trail: one appended row per security event, written on the caller's
// connection so that it commits or rolls back with the caller's transaction.
#include <expected>
#include <string>
#include <string_view>

#include "db/repository.h"
#include "db/sql.h"

namespace quill {

// The author every audit row of the institute records: the signed-in user's id, or null when the
// session holds no id. Every audit table refuses a null author, so a change whose author cannot be
// told is not written at all rather than written with an author nobody is. Fails with the text of
// reading the session's user.
[[nodiscard]] std::expected<SqlValue, std::string> audit_author(const Repository& repository);
// The same author told from a signed-in user already read (see current_user).
[[nodiscard]] SqlValue audit_author_of(const Json& user);

// Actions: workspace_locked, workspace_unlocked, pin_rejected, pin_configured,
// initial_setup_completed, keyboard_attendance. The actor is the signed-in user.
[[nodiscard]] std::expected<void, std::string> record_security_audit(Repository& repository, std::string_view action,
                                                       std::string_view class_id);

}  // namespace quill
