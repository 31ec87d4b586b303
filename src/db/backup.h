#pragma once
// Backup of the live database to a chosen file, and the full reset of every record.
#include <sqlite3.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// Copies the open database into `target` through the engine's (SQLite's) online backup; the caller
// holds the repository lock and has decided that a copy may be taken. Refuses the live database
// file.
[[nodiscard]] std::expected<void, std::string> copy_database_to(Repository& repository, const std::filesystem::path& target);

// The operation "resetDatabase": deletes every record but the installation id and the billing
// settings in one transaction, then signs the current user out. Answers true.
[[nodiscard]] OpResult reset_database(Repository& repository);

// The first statement batch of the reset: rows and references that other rows depend on.
[[nodiscard]] std::expected<void, std::string> clear_dependent_tables(sqlite3* db);

}  // namespace quill
