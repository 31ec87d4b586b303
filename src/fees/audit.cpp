/*
 * Writes rows to the fee_audit table and reads the trail back for one student. insert_fee_audit
 * takes the time from the repository's clock and the author from audit_author, then passes both to
 * insert_fee_audit_by, which holds the INSERT; a caller that already has an author and a time can
 * use the latter directly. Reading runs one query per audit table, joins the two results in memory
 * and sorts them by their created_at text.
 */
#include "fees/audit.h"

#include <algorithm>

#include "core/compact_json.h"
#include "core/input_text.h"
#include "core/timestamp.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "fees/fee_inputs.h"
#include "platform/uuid.h"
#include "security/accounts.h"
#include "security/audit.h"

namespace quill {
namespace {

// The entry's time as text, or none: entries without a text time sort after every other.
const std::string* created_at_of(const Json& entry) {
  const auto member = entry.find("created_at");
  return member != entry.end() && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

// Two entries without a time compare as neither newer, which keeps this a strict weak ordering as
// std::stable_sort requires. Times are compared as text, so this is time order as long as the
// stamps share one format: an entry of 2024-05-02 comes before one of 2024-05-01.
[[nodiscard]] bool newer(const Json& left, const Json& right) {
  const std::string* a = created_at_of(left);
  const std::string* b = created_at_of(right);
  if (a == nullptr) return false;
  if (b == nullptr) return true;
  return *b < *a;
}

}  // namespace

std::expected<void, std::string> insert_fee_audit(Repository& repository, std::string_view charge_id,
                                                  std::optional<std::string_view> payment_id, std::string_view action,
                                                  std::string_view reason, const Json& before, const Json& after) {
  const std::string created_at = rfc3339_utc(repository.clock->now());
  auto author = audit_author(repository);
  // A failed author lookup returns before anything is written.
  if (!author) return std::unexpected(author.error());
  return insert_fee_audit_by(repository.db(), *author, created_at,
                             charge_id, payment_id, action, reason, before, after);
}

std::expected<void, std::string> insert_fee_audit_by(sqlite3* db, const SqlValue& author, std::string_view created_at,
                                                     std::string_view charge_id,
                                                     std::optional<std::string_view> payment_id,
                                                     std::string_view action, std::string_view reason,
                                                     const Json& before, const Json& after) {
  // A missing payment is stored as NULL, so an entry about the charge itself names no payment.
  const SqlValue payment = payment_id ? SqlValue(std::string(*payment_id)) : SqlValue(nullptr);
  auto inserted = execute(db,
                          "INSERT INTO fee_audit(id,charge_id,payment_id,action,reason,before_json,after_json,"
                          "created_at,created_by) VALUES(?,?,?,?,?,?,?,?,?)",
                          {new_uuid_v4(), std::string(charge_id), payment, std::string(action), std::string(reason),
                           compact_json(before), compact_json(after), std::string(created_at), author});
  if (!inserted) return std::unexpected(academic_db_error(inserted.error()));
  return {};
}

OpResult fee_audit_trail(Repository& repository, const Json& input) {
  auto student_id = validate_text(string_member(input, "studentId"), "studentId", 500, true);
  if (!student_id) return error_result(student_id.error());
  // An entry is tied to a student through its charge, hence the join to fee_charges.
  auto charges = query_rows(repository.db(),
                            "SELECT a.*,u.name AS operator FROM fee_audit a JOIN users u ON u.id=a.created_by "
                            "JOIN fee_charges q ON q.id=a.charge_id WHERE q.student_id=?",
                            {*student_id});
  if (!charges) return error_result(charges.error());
  // The constant 'rate' gives these entries an action member, as the charge entries have, so the
  // merged list can be read uniformly.
  auto rates = query_rows(repository.db(),
                          "SELECT a.*,'rate' AS action,u.name AS operator FROM fee_rate_audit a "
                          "JOIN users u ON u.id=a.created_by WHERE student_id=?",
                          {*student_id});
  if (!rates) return error_result(rates.error());

  Rows entries = std::move(*charges);
  // The rows are moved out, so the contents of rates must not be read after this.
  entries.insert(entries.end(), std::make_move_iterator(rates->begin()), std::make_move_iterator(rates->end()));
  // Stable: entries of the same instant keep the charge trail ahead of the rate trail.
  std::stable_sort(entries.begin(), entries.end(), newer);
  Json reply = Json::array();
  for (Json& entry : entries) reply.push_back(std::move(entry));
  return reply;
}

}  // namespace quill
