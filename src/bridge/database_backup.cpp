#include "bridge/database_backup.h"

#include "app_state.h"
#include "core/compact_json.h"
#include "db/backup.h"
#include "security/workspace_gate.h"

namespace quill {
namespace {

// The chosen path as text; a byte sequence that is not UTF-8 becomes U+FFFD.
std::string path_text(const std::filesystem::path& path) {
  const std::string dumped = compact_json(Json(path.string()));
  return Json::parse(dumped).get<std::string>();
}

}  // namespace

std::expected<void, std::string> backup_to_file(Repository& repository, const std::filesystem::path& target) {
  // A locked workspace keeps its records to itself, copies included.
  if (auto refusal = workspace_lock_gate(repository, "backup")) return std::unexpected(*refusal);
  return copy_database_to(repository, target);
}

OpResult run_backup_task(const std::shared_ptr<Guarded<Repository>>& repository, const std::filesystem::path& target) {
  auto locked = repository->lock(kStateUnavailable);
  if (!locked) return error_result(locked.error());
  if (!(*locked)->session) return error_result("Sign in to continue.");
  if (auto done = backup_to_file(**locked, target); !done) return error_result(done.error());
  return Json(path_text(target));
}

BackupRoutines database_backup_routines() { return BackupRoutines{backup_to_file, run_backup_task}; }

}  // namespace quill
