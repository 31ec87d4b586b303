/*
 * Writes security events to security_audit under the signed-in user's id. The author is settled
 * before the insert, so without a session nothing is written and the caller gets the error.
 */
#include "security/audit.h"

#include "core/input_text.h"
#include "core/timestamp.h"
#include "db/sql.h"
#include "platform/uuid.h"
#include "security/accounts.h"

namespace quill {

std::expected<SqlValue, std::string> audit_author(const Repository& repository) {
  auto user = current_user(repository);
  if (!user) return std::unexpected(user.error());
  return audit_author_of(*user);
}

// A missing id becomes SQL null rather than empty text, so the table's refusal of null authors can
// take effect.
SqlValue audit_author_of(const Json& user) {
  std::string id = string_member(user, "id");
  return id.empty() ? SqlValue(nullptr) : SqlValue(std::move(id));
}

std::expected<void, std::string> record_security_audit(Repository& repository, std::string_view action,
                                                       std::string_view class_id) {
  auto author = audit_author(repository);
  if (!author) return std::unexpected(author.error());
  const SqlValue& actor = *author;
  // The caller must pass this failure on and roll back, or its change would stand without an audit
  // row.
  auto inserted = execute(repository.db(),
                          "INSERT INTO security_audit(id,actor_id,action,class_id,created_at) VALUES(?,?,?,?,?)",
                          {new_uuid_v4(), actor, std::string(action), std::string(class_id), rfc3339_utc(repository.clock->now())});
  if (!inserted) return std::unexpected(academic_db_error(inserted.error()));
  return {};
}

}  // namespace quill
