#pragma once
// The fee audit trail: every change of a charge (issue, payment, offer) leaves one row with its
// author, time, reason and the record before and after; rate writes leave theirs in
// fee_rate_audit. Rows are only ever inserted.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"
#include "db/sql.h"

namespace quill {

// Writes one fee_audit row inside the caller's transaction with the given author (a user id, or
// null) and time.
[[nodiscard]] std::expected<void, std::string> insert_fee_audit_by(sqlite3* db, const SqlValue& author, std::string_view created_at,
                                                     std::string_view charge_id,
                                                     std::optional<std::string_view> payment_id,
                                                     std::string_view action, std::string_view reason,
                                                     const Json& before, const Json& after);

// Writes one fee_audit row inside the caller's transaction; the signed-in user is its author.
[[nodiscard]] std::expected<void, std::string> insert_fee_audit(Repository& repository, std::string_view charge_id,
                                                  std::optional<std::string_view> payment_id, std::string_view action,
                                                  std::string_view reason, const Json& before, const Json& after);

// feeAudit: the charge trail and the student's own rate trail, merged, newest first.
[[nodiscard]] OpResult fee_audit_trail(Repository& repository, const Json& input);

}  // namespace quill
