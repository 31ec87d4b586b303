/*
 * Takes a user's first-login details once: checks them, stores them and answers with the
 * workspace's security status. The input is judged in full before the transaction begins, so bad
 * input is refused before anything is written. The writes then share one transaction: the user's
 * details record, the phone columns of the user row, the workspace-wide settings when the owner
 * check passes, and an audit entry. The details record doubles as the mark that set-up is done,
 * because its presence is what the opening check looks for.
 */
#include "security/initial_setup.h"

#include "core/compact_json.h"
#include "core/timestamp.h"
#include "db/field_checks.h"
#include "db/settings.h"
#include "db/sql.h"
#include "security/accounts.h"
#include "security/audit.h"
#include "security/initial_setup_details.h"
#include "security/inputs.h"
#include "security/owner_gate.h"
#include "security/workspace_security.h"

namespace quill {

OpResult complete_initial_setup(Repository& repository, const Json& json) {
  auto saved = saved_initial_setup(repository);
  // Two layers are tested in turn: a failed read or an unreadable record stops here with its
  // error, while a stored value means set-up was finished before.
  if (!saved) return error_result(saved.error());
  if (*saved) return error_result("Initial setup is already complete. Edit your details in Settings or My profile.");

  const InitialSetupInput input = read_initial_setup(json);
  const std::string& phone_country = input.phone_country;
  auto phone = validate_phone(input.phone, phone_country, true, std::nullopt);
  if (!phone) return error_result(phone.error());
  const std::string& country = input.country;
  const auto& regions = calling_code_table();
  if (!regions) return error_result("Country metadata is unavailable.");
  // The calling-code table doubles as the list of known countries. Nothing compares this country
  // with the phone country, so the two may differ.
  if (!calling_code_for(*regions, country)) return error_result("Choose a valid country.");
  const std::string business_type = trim_text(input.business_type);
  if (business_type.empty() || character_count(business_type) > 100) {
    return error_result("Enter a business type of up to 100 characters.");
  }
  const std::string address = trim_text(input.address);
  if (character_count(address) > 1000) return error_result("Address must be at most 1,000 characters.");

  const Json details{{"address", address},           {"businessType", business_type},
                     {"completedAt", rfc3339_utc(repository.clock->now())},
                     {"country", country},           {"phone", *phone},
                     {"phoneCountry", phone_country}};

  sqlite3* db = repository.db();
  auto transaction = Transaction::begin(db);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  // load_initial_setup reads "initial_setup:" followed by the user id, so a change to the shape of
  // this key has to be made there too.
  auto key = user_scoped_key(repository, "initial_setup");
  if (!key) return error_result(key.error());
  if (auto written = set_setting(db, *key, compact_json(details)); !written) return error_result(written.error());
  auto user = current_user(repository);
  if (!user) return user;
  const auto id = user->find("id");
  auto updated = execute(db, "UPDATE users SET phone=?,phone_country=? WHERE id=?",
                         {*phone, phone_country, id != user->end() && id->is_string() ? id->get<std::string>() : ""});
  if (!updated) return error_result(academic_db_error(updated.error()));
  // Failing the owner check is no error here: the user's own details are kept and only the
  // workspace-wide copies are skipped.
  if (require_owner(repository)) {
    for (const auto& [setting, value] : {std::pair<std::string_view, std::string>{"institute_phone", *phone},
                                         {"institute_phone_country", phone_country},
                                         {"country", country},
                                         {"business_type", business_type},
                                         {"institute_address", address}}) {
      if (auto written = set_setting(db, setting, value); !written) return error_result(written.error());
    }
  }
  if (auto audited = record_security_audit(repository, "initial_setup_completed", ""); !audited) {
    return error_result(audited.error());
  }
  // Reached only when the writes and the audit entry have succeeded; each earlier failure returns
  // without committing.
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  return workspace_security_status(repository);
}

}  // namespace quill
