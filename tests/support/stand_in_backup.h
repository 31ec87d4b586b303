#pragma once
// Backup routines for tests of the operations that call the database backup: an online copy with
// the engine's backup interface, refusing the live file, as the database module's routines do.
#include "bridge/database_backup.h"

namespace quill::testing {

BackupRoutines stand_in_backup();

// The result of PRAGMA quick_check on a database file ("ok" for a sound file).
std::string quick_check(const std::filesystem::path& file);

}  // namespace quill::testing
