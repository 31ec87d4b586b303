/*
 * Writes and reads back the qualification list of one teacher. A save checks the shape of the
 * list, notes which proofs the teacher already holds, deletes the old rows and inserts the entries
 * again in list order. An entry refused halfway returns its error after the delete has run, so the
 * caller has to roll back its transaction to keep the old rows. Reading sorts by rowid, which
 * gives the entries back in the order they were inserted.
 */
#include "academic/qualifications.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <date/date.h>

#include "academic/checks.h"
#include "core/input_text.h"
#include "core/json_integer.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "platform/uuid.h"
#include "uploads/attachments.h"

namespace quill {
namespace {

// Treats a value that is not an object as having no members, so callers can pass list entries of
// any JSON type. A false result also proves that `entry` is an object holding `name`, which makes
// a later entry[name] on the const value valid.
[[nodiscard]] bool absent_or_null(const Json& entry, std::string_view name) {
  if (!entry.is_object()) return true;
  const auto member = entry.find(name);
  return member == entry.end() || member->is_null();
}

// Flooring to whole days drops the time of day before the calendar year is taken. Near New Year
// the result can differ from the year on a local clock.
int current_utc_year(const Repository& repository) {
  const date::year_month_day today{date::floor<date::days>(repository.clock->now())};
  return static_cast<int>(today.year());
}

// A completion year written as a JSON integer (no fraction, no exponent) from 1900 to this year.
[[nodiscard]] std::expected<SqlValue, std::string> completion_year(const Json& entry, int this_year) {
  // The year is optional: a missing or null one is stored as SQL NULL, not as 0 or an error.
  if (absent_or_null(entry, "year")) return SqlValue(nullptr);
  const auto value = int64_member(entry, "year");
  // Both ends are included: if this year is 2025, then 1900 and 2025 pass while 1899 and 2026 are
  // refused.
  if (!value || *value < 1900 || *value > this_year) {
    return std::unexpected(std::string("VALIDATION: Invalid completion year."));
  }
  return SqlValue(*value);
}

}  // namespace

std::expected<void, std::string> replace_qualifications(Repository& repository, std::string_view teacher_id,
                                                        const Json& input) {
  if (!input.is_object()) return {};
  const auto list = input.find("qualifications");
  // An absent list and an empty one differ: without the member nothing changes, while [] goes on
  // to the delete and leaves the teacher with no rows. A null list is neither and is refused
  // below.
  if (list == input.end()) return {};
  if (!list->is_array()) return std::unexpected(std::string("VALIDATION: Invalid qualifications."));
  // Counts the entries as sent, blank ones included, so five filled entries and a blank sixth are
  // refused. This runs before the delete, with the stored rows still untouched.
  if (list->size() > kMostQualifications) {
    return std::unexpected(std::string("VALIDATION: Up to five qualifications are allowed."));
  }

  sqlite3* db = repository.db();
  const std::string teacher(teacher_id);
  // The proofs an entry may keep by `proofId`: those the teacher had before this save.
  auto stored = query_rows(db, "SELECT proof_id FROM teacher_qualifications WHERE teacher_id=?", {teacher});
  if (!stored) return std::unexpected(stored.error());
  // Must be collected before the delete below, which removes the rows that tie these proofs to the
  // teacher. Rows with no proof add nothing.
  std::vector<std::string> own_proofs;
  for (const Json& row : *stored) {
    if (const auto proof = row.find("proof_id"); proof != row.end() && proof->is_string()) {
      own_proofs.push_back(proof->get<std::string>());
    }
  }
  if (auto deleted = execute(db, "DELETE FROM teacher_qualifications WHERE teacher_id=?", {teacher}); !deleted) {
    return std::unexpected(academic_db_error(deleted.error()));
  }

  // Read once, so all entries of a save are judged against the same year.
  const int this_year = current_utc_year(repository);
  for (const Json& entry : *list) {
    const std::string title_text = string_member(entry, "title");
    const std::string institution_text = string_member(entry, "institution");
    const std::string notes_text = string_member(entry, "notes");
    // An entry with nothing in it is skipped, not refused: {"title":" ","year":null} adds no row.
    // A lone year such as {"year":2010} is enough to send the entry on to the title check.
    if (trim_text(title_text).empty() && trim_text(institution_text).empty() && trim_text(notes_text).empty() &&
        absent_or_null(entry, "year") && absent_or_null(entry, "proof") && absent_or_null(entry, "proofId")) {
      continue;
    }
    auto title = validate_text(title_text, "Qualification title", 200, true);
    if (!title) return std::unexpected(title.error());
    auto institution = validate_text(institution_text, "Institution", 200, false);
    if (!institution) return std::unexpected(institution.error());
    auto notes = validate_text(notes_text, "Notes", 2000, false);
    if (!notes) return std::unexpected(notes.error());
    auto year = completion_year(entry, this_year);
    if (!year) return std::unexpected(year.error());

    SqlValue proof_id = nullptr;
    // A new proof takes precedence: when an entry carries both `proof` and `proofId`, the
    // `proofId` is not looked at.
    if (!absent_or_null(entry, "proof")) {
      auto proof = store_attachment(repository, entry["proof"], "pdf");
      if (!proof) return std::unexpected(proof.error());
      proof_id = std::move(*proof);
    } else if (const auto kept = entry.find("proofId"); kept != entry.end() && kept->is_string()) {
      const std::string& named = kept->get_ref<const std::string&>();
      // Only a proof this teacher already had can be kept by id; without this test an entry could
      // link an attachment that belongs to another record.
      if (std::find(own_proofs.begin(), own_proofs.end(), named) == own_proofs.end()) {
        return std::unexpected(std::string("INVALID_ATTACHMENT: Proof does not belong to this teacher."));
      }
      proof_id = named;
    }

    // Each row gets a fresh id, even when its entry is unchanged, so a qualification's id does not
    // outlast the next save that carries the list.
    auto inserted = execute(db,
                            "INSERT INTO teacher_qualifications(id,teacher_id,title,institution,completion_year,notes,"
                            "proof_id) VALUES(?,?,?,?,?,?,?)",
                            {new_uuid_v4(), teacher, *title, *institution, *year, *notes, std::move(proof_id)});
    if (!inserted) return std::unexpected(academic_db_error(inserted.error()));
  }
  return {};
}

// Needs a record that already holds its `id`. The left join keeps qualifications without a proof,
// whose name and size then come back as null; the size is computed in SQL, so the attachment's
// content is not part of the rows.
std::expected<void, std::string> list_qualifications(Repository& repository, Json& teacher) {
  auto rows = query_rows(repository.db(),
                         "SELECT q.*,a.name AS proof_name,length(a.content) AS proof_size FROM teacher_qualifications q "
                         "LEFT JOIN attachments a ON a.id=q.proof_id WHERE teacher_id=? ORDER BY q.rowid",
                         {string_member(teacher, "id")});
  if (!rows) return std::unexpected(rows.error());
  teacher["qualifications"] = Json(std::move(*rows));
  return {};
}

}  // namespace quill
