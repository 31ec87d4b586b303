#include "bridge/database_backup.h"

namespace quill {

// The database module does not offer its backup yet; until it does, both routines refuse.
BackupRoutines database_backup_routines() {
  static const std::string unavailable = "Backups are not available in this build.";
  return BackupRoutines{
      [](Repository&, const std::filesystem::path&) -> std::expected<void, std::string> {
        return std::unexpected(unavailable);
      },
      [](const std::shared_ptr<Guarded<Repository>>&, const std::filesystem::path&) -> OpResult {
        return error_result(unavailable);
      },
  };
}

}  // namespace quill
