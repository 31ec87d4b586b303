/*
 * Keeps uploaded files as rows of the attachments table and lets student and teacher records point
 * at them as photos. An upload is checked, named and inserted under a new UUID, and that id is
 * what other tables hold. Linking a photo stores the file first and then repoints the owner,
 * leaving the earlier file's row in place. The orphan sweep deletes rows that no known column
 * refers to, including a file stored but not yet linked, so linking must come before the sweep.
 */
#include "uploads/attachments.h"

#include <memory>

#include "core/timestamp.h"
#include "db/field_checks.h"
#include "db/sql.h"
#include "platform/base64.h"
#include "platform/uuid.h"
#include "uploads/upload_checks.h"

namespace quill {

std::expected<std::string, std::string> store_attachment(Repository& repository, const Json& upload,
                                                         std::string_view kind) {
  auto checked = check_upload(upload, kind);
  if (!checked) return std::unexpected(checked.error());

  // The name is looked at only once the file has passed, so a bad file reports the file.
  std::string name = "Attachment";
  if (const auto given = upload.find("name"); given != upload.end() && given->is_string()) {
    name = given->get<std::string>();
  }
  auto trimmed = validate_name(name, "File name", 200, true);
  if (!trimmed) return std::unexpected(trimmed.error());

  const std::string id = new_uuid_v4();
  // The order must match the column list of the INSERT below. Slot 4, the thumbnail, starts as
  // NULL and is filled only when the check produced one.
  SqlParams params{id, std::move(*trimmed), checked->mime, Blob{std::move(checked->content)}, nullptr,
                   rfc3339_utc(repository.clock->now())};
  if (checked->thumbnail) params[4] = Blob{std::move(*checked->thumbnail)};
  auto inserted = execute(repository.db(),
                          "INSERT INTO attachments(id,name,mime,content,thumbnail,created_at) VALUES(?,?,?,?,?,?)",
                          params);
  if (!inserted) return std::unexpected(academic_db_error(inserted.error()));
  return id;
}

// Input that is not an object, or members of the wrong type, leave the defaults: an empty id and
// the full file.
OpResult get_attachment(Repository& repository, const Json& input) {
  std::string id;
  bool thumbnail = false;
  if (input.is_object()) {
    if (const auto member = input.find("id"); member != input.end() && member->is_string()) id = member->get<std::string>();
    if (const auto member = input.find("thumbnail"); member != input.end() && member->is_boolean()) {
      thumbnail = member->get<bool>();
    }
  }

  // The file's bytes are read straight from the row, since the row query answers no BLOB.
  sqlite3* db = repository.db();
  sqlite3_stmt* raw = nullptr;
  // The first parameter is the thumbnail flag, the second the id. A thumbnail request for a row
  // without one gets the full content.
  static constexpr std::string_view kSql =
      "SELECT name,mime,CASE WHEN ? AND thumbnail IS NOT NULL THEN thumbnail ELSE content END FROM attachments "
      "WHERE id=?";
  int rc = sqlite3_prepare_v2(db, kSql.data(), static_cast<int>(kSql.size()), &raw, nullptr);
  const Statement statement(raw);
  // Each step runs only if the one before succeeded, so rc keeps the first failure for the checks
  // below.
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(raw, 1, thumbnail ? 1 : 0);
  if (rc == SQLITE_OK) rc = sqlite3_bind_text64(raw, 2, id.data(), id.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc == SQLITE_OK) rc = sqlite3_step(raw);
  if (rc == SQLITE_DONE) return error_result("NOT_FOUND: Record no longer exists.");
  if (rc != SQLITE_ROW) return error_result(academic_db_error(engine_error(db, rc)));

  const Json row = row_to_json(raw);
  // SQLite owns these bytes only while the statement stays on this row, so they are encoded before
  // returning.
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(raw, 2));
  const auto length = static_cast<std::size_t>(sqlite3_column_bytes(raw, 2));
  return Json{{"data", base64_text({bytes, length})}, {"mime", row.value("mime", Json(""))},
              {"name", row.value("name", Json(""))}};
}

std::expected<void, std::string> delete_orphan_attachments(Repository& repository) {
  // The NOT NULL filters matter: one NULL in the set would make NOT IN match nothing, and no row
  // would be deleted. A new column that refers to attachments must join this UNION, or its files
  // are deleted as orphans.
  auto deleted = execute(repository.db(),
                         "DELETE FROM attachments WHERE id NOT IN (SELECT photo_id FROM students WHERE photo_id IS NOT "
                         "NULL UNION SELECT photo_id FROM teachers WHERE photo_id IS NOT NULL UNION SELECT proof_id "
                         "FROM teacher_qualifications WHERE proof_id IS NOT NULL UNION SELECT logo_id FROM "
                         "receipt_templates WHERE logo_id IS NOT NULL)");
  if (!deleted) return std::unexpected(academic_db_error(deleted.error()));
  return {};
}

OpResult attachment_storage(Repository& repository) {
  // Without the inner COALESCE, a row lacking a thumbnail would add NULL and drop out of the sum.
  // Contents of 1000 and 500 bytes, with a 200-byte thumbnail on the first only, give 1700. The
  // outer one turns an empty table's NULL into 0.
  auto rows = query_rows(repository.db(),
                         "SELECT count(*) AS count,COALESCE(sum(length(content)+COALESCE(length(thumbnail),0)),0) AS "
                         "bytes FROM attachments");
  if (!rows) return error_result(rows.error());
  if (rows->empty()) return Json{{"bytes", 0}, {"count", 0}};
  return std::move(rows->front());
}

std::expected<void, std::string> link_photo(Repository& repository, PhotoOwner owner, std::string_view record_id,
                                            const Json& input) {
  if (!input.is_object()) return {};
  const auto photo = input.find("photo");
  // An absent photo leaves the link as it is, while an explicit null clears it.
  if (photo == input.end()) return {};
  SqlValue photo_id = nullptr;
  if (!photo->is_null()) {
    auto stored = store_attachment(repository, *photo, "photo");
    if (!stored) return std::unexpected(stored.error());
    photo_id = std::move(*stored);
  }
  // The table comes from the owner kind, never from the input.
  const std::string_view sql = owner == PhotoOwner::Students ? "UPDATE students SET photo_id=? WHERE id=?"
                                                             : "UPDATE teachers SET photo_id=? WHERE id=?";
  auto updated = execute(repository.db(), sql, {std::move(photo_id), std::string(record_id)});
  if (!updated) return std::unexpected(academic_db_error(updated.error()));
  return {};
}

}  // namespace quill
