#pragma once
// Backup of the live database to a chosen file, and the full reset of every record.
#include <sqlite3.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "core/guarded.h"
#include "core/result.h"
#include "db/repository.h"

namespace quill {

// Copies the open database into `target` through the engine's online backup; the caller holds
// the repository lock. Refuses a locked workspace and the live database file itself.
std::expected<void, std::string> backup_to_file(Repository& repository, const std::filesystem::path& target);

// The blocking task of the "backup" operation once the user has chosen `target`: takes the
// repository lock, requires a signed-in user, and answers the target path as a JSON string.
OpResult run_backup_task(const std::shared_ptr<Guarded<Repository>>& repository, const std::filesystem::path& target);

// The operation "resetDatabase": deletes every record but the installation id and the billing
// settings in one transaction, then signs the current user out. Answers true.
OpResult reset_database(Repository& repository);

// The first statement batch of the reset: rows and references that other rows depend on.
std::expected<void, std::string> clear_dependent_tables(sqlite3* db);

}  // namespace quill
