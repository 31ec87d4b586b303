#pragma once
// The schema of every table of the system and the numbered migrations that bring a database file
// of any earlier version to the current one.
#include <sqlite3.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "db/repository.h"
#include "db/sql.h"
#include "platform/clock.h"

namespace quill {

inline constexpr int kSchemaVersion = 11;

inline constexpr std::string_view kNewerDatabase = "This database requires a newer application version.";

// The fixed scripts that open_database runs at every start; each creates only what is missing.
extern const std::string_view kBaseScript;
extern const std::string_view kIdentityScript;
extern const std::string_view kRegisterScript;

// The script of one numbered migration (1 to kSchemaVersion); empty for any other number.
std::string_view migration_script(int version);

// Opens (creating when missing) the database file with the main connection's flags and runs the
// three fixed scripts. A file that cannot be written, one of a newer version and one that another
// program made are refused before anything is written to them.
[[nodiscard]] std::expected<SqliteHandle, std::string> open_database(const std::filesystem::path& path);

// The schema version recorded in academic_migrations (0 when none).
[[nodiscard]] std::expected<int, DbError> schema_version(sqlite3* db);

// Brings the database to kSchemaVersion in one transaction, after copying the file beside itself.
// A database of a newer version is refused untouched.
[[nodiscard]] std::expected<void, std::string> migrate_schema(sqlite3* db, const std::filesystem::path& database_path,
                                                const Clock& clock);

// Runs migration `version` and records it; the caller holds the transaction.
[[nodiscard]] std::expected<void, std::string> apply_migration(sqlite3* db, int version, const Clock& clock);

// Migration 4's data step: the billing start month and zone, the billing periods of existing
// enrolments and one class-wide rate per class.
[[nodiscard]] std::expected<void, std::string> migrate_billing_data(sqlite3* db, const Clock& clock);

std::string migration_failed_message(int version, const DbError& error);

// The indexes behind the directories' order and status filter, created when missing, after the
// migrations.
[[nodiscard]] std::expected<void, std::string> ensure_query_indexes(sqlite3* db);

// Adds the newer user columns (phone, picture, language, number_locale) that an older users
// table lacks.
[[nodiscard]] std::expected<void, std::string> upgrade_user_columns(sqlite3* db);

}  // namespace quill
