#pragma once
// The database module's backup routines as the bridge reaches them: one seam, so the desktop
// and update operations can be exercised with stand-ins.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/guarded.h"
#include "core/result.h"
#include "db/repository.h"

namespace quill {

struct BackupRoutines {
  // Copies the open database into the target; the caller holds the repository lock.
  std::function<std::expected<void, std::string>(Repository&, const std::filesystem::path&)> backup_to_file;
  // The blocking task of "backup": takes the lock, requires a session, answers the path.
  std::function<OpResult(const std::shared_ptr<Guarded<Repository>>&, const std::filesystem::path&)> run_backup_task;
};

// Copies the open database into `target` unless the signed-in user's workspace is locked; the
// caller holds the repository lock. Refuses the live database file itself.
[[nodiscard]] std::expected<void, std::string> backup_to_file(Repository& repository, const std::filesystem::path& target);

// The blocking task of the "backup" operation once the user has chosen `target`: takes the
// repository lock, requires a signed-in user, and answers the target path as a JSON string.
[[nodiscard]] OpResult run_backup_task(const std::shared_ptr<Guarded<Repository>>& repository, const std::filesystem::path& target);

// The routines the program uses.
BackupRoutines database_backup_routines();

}  // namespace quill
