/*
 * Keeps the rows of the halls table: lists them, creates and edits them, and switches them on or
 * off. Both writing operations take JSON, refuse bad input before changing a row, and reply with
 * the row read back by load_record, so the caller sees what was stored rather than what was sent.
 * A hall's time zone is worked out from the settings only when the row is inserted; neither UPDATE
 * here touches it.
 */
#include "academic/halls.h"

#include "academic/checks.h"
#include "core/input_text.h"
#include "db/field_checks.h"
#include "db/settings.h"
#include "db/rows_reply.h"
#include "db/sql.h"
#include "platform/time_zone.h"
#include "platform/uuid.h"

namespace quill {
namespace {

// The zone a new hall is fixed in: the institute's setting, the computer's own for "system".
[[nodiscard]] std::expected<std::string, std::string> institute_zone(Repository& repository) {
  auto settings = get_settings(repository.db());
  if (!settings) return std::unexpected(settings.error());
  std::string zone = "system";
  // A missing or non-string setting leaves "system" in place, so it falls through to the
  // computer's own zone instead of failing.
  if (const auto member = settings->find("timeZone"); member != settings->end() && member->is_string()) {
    zone = member->get<std::string>();
  }
  if (zone == "system") {
    auto own = system_time_zone_name();
    if (!own) return std::unexpected(std::string("Unable to read the computer's time zone."));
    zone = std::move(*own);
  }
  // Checked after both branches, so a zone name taken from the computer must be known too, not
  // only one from the settings.
  if (known_zone(zone) == nullptr) return std::unexpected(std::string("VALIDATION: Configure a valid institute timezone."));
  return canonical_time_zone_name(zone);
}

}  // namespace

OpResult list_halls(Repository& repository) {
  // The id settles the order of halls whose names differ only in case or not at all, so the list
  // stays stable between calls.
  return query_rows_reply(repository.db(), "SELECT * FROM halls ORDER BY name COLLATE NOCASE,id");
}

OpResult save_hall(Repository& repository, const Json& input) {
  auto name = validate_name(string_member(input, "name"), "Hall name", 120, true);
  if (!name) return error_result(name.error());
  auto description = validate_text(string_member(input, "description"), "Description", 2000, false);
  if (!description) return error_result(description.error());
  auto location = validate_text(string_member(input, "location"), "Location", 240, false);
  if (!location) return error_result(location.error());

  sqlite3* db = repository.db();
  std::string id = string_member(input, "id");
  if (!id.empty()) {
    // An UPDATE that matches no row still succeeds in SQLite, so an unknown id has to be caught
    // here first.
    if (auto stored = load_record(db, "halls", id); !stored) return stored;
    auto updated = execute(db, "UPDATE halls SET name=?,description=?,location=? WHERE id=?",
                           {*name, *description, *location, id});
    if (!updated) return error_result(academic_db_error(updated.error()));
    return load_record(db, "halls", id);
  }

  auto zone = institute_zone(repository);
  if (!zone) return error_result(zone.error());
  id = new_uuid_v4();
  auto inserted = execute(db, "INSERT INTO halls(id,name,description,location,time_zone) VALUES(?,?,?,?,?)",
                          {id, *name, *description, *location, *zone});
  if (!inserted) return error_result(academic_db_error(inserted.error()));
  return load_record(db, "halls", id);
}

OpResult set_hall_active(Repository& repository, const Json& input) {
  sqlite3* db = repository.db();
  const std::string id = string_member(input, "id");
  if (auto stored = load_record(db, "halls", id); !stored) return stored;
  const auto active = input.find("active");
  // Only a JSON true or false is accepted: a missing member, 0, 1 or "true" is refused before the
  // write lock is taken.
  if (active == input.end() || !active->is_boolean()) return error_result("VALIDATION: Choose a hall status.");

  // The write lock comes first, so no session can take the hall between the check and the update.
  auto transaction = Transaction::begin(db, Transaction::Kind::Immediate);
  if (!transaction) return error_result(academic_db_error(transaction.error()));
  // Switching a hall on skips this check; for switching off, one schedule row is enough to refuse.
  if (!active->get<bool>()) {
    auto used = query_rows(db, "SELECT class_id FROM class_schedules WHERE hall_id=? LIMIT 1", {id});
    if (!used) return error_result(used.error());
    if (!used->empty()) return error_result("HALL_IN_USE: Reassign or unassign this hall\u2019s sessions first.");
  }
  auto updated = execute(db, "UPDATE halls SET active=? WHERE id=?", {std::int64_t{active->get<bool>() ? 1 : 0}, id});
  if (!updated) return error_result(academic_db_error(updated.error()));
  if (auto committed = transaction->commit(); !committed) return error_result(academic_db_error(committed.error()));
  return load_record(db, "halls", id);
}

}  // namespace quill
