#include "security/audit.h"

#include "core/timestamp.h"
#include "db/sql.h"
#include "platform/uuid.h"
#include "security/accounts.h"

namespace quill {

std::expected<void, std::string> record_security_audit(Repository& repository, std::string_view action,
                                                       std::string_view class_id) {
  auto user = current_user(repository);
  if (!user) return std::unexpected(user.error());
  const auto actor_member = user->find("id");
  // A session without a text id leaves the actor null, which the table refuses.
  const SqlValue actor = actor_member != user->end() && actor_member->is_string()
                             ? SqlValue(actor_member->get<std::string>())
                             : SqlValue(nullptr);
  auto inserted = execute(repository.db(),
                          "INSERT INTO security_audit(id,actor_id,action,class_id,created_at) VALUES(?,?,?,?,?)",
                          {new_uuid_v4(), actor, std::string(action), std::string(class_id), rfc3339_utc(repository.clock->now())});
  if (!inserted) return std::unexpected(academic_db_error(inserted.error()));
  return {};
}

}  // namespace quill
