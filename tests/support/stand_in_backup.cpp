/*
 * Builds two routines that share one copy step: the first copies an open repository's database
 * into a target file, and the second adds what an operation needs around it, the lock and the
 * signed-in check. Failures come back as error values.
 */
#include "support/stand_in_backup.h"

#include <sqlite3.h>

namespace quill::testing {

BackupRoutines stand_in_backup() {
  BackupRoutines routines;
  routines.backup_to_file = [](Repository& repository,
                               const std::filesystem::path& target) -> std::expected<void, std::string> {
    // Weakly canonical paths compare equal through links and dots, and the target need not exist
    // yet.
    if (std::filesystem::weakly_canonical(target) == std::filesystem::weakly_canonical(repository.database_path)) {
      return std::unexpected(std::string("Choose a separate backup file."));
    }
    sqlite3* copy = nullptr;
    if (sqlite3_open_v2(target.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      std::string message = sqlite3_errmsg(copy);
      sqlite3_close(copy);
      return std::unexpected(message);
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", repository.db(), "main");
    // A step of -1 copies all pages in one go, so success is SQLITE_DONE, not SQLITE_OK. When init
    // gives null, its error is held by the destination connection.
    int rc = backup != nullptr ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(copy);
    if (backup != nullptr) sqlite3_backup_finish(backup);
    // The message belongs to the connection, so it is copied out before the close.
    std::string message = sqlite3_errmsg(copy);
    sqlite3_close(copy);
    if (rc != SQLITE_DONE) return std::unexpected(message);
    return {};
  };
  // Captures a copy of the first routine, because the local `routines` is gone by the time this
  // one runs.
  routines.run_backup_task = [backup_to_file = routines.backup_to_file](
                                 const std::shared_ptr<Guarded<Repository>>& repository,
                                 const std::filesystem::path& target) -> OpResult {
    // The lock is held until the copy is done, so other holders of the repository wait for it.
    auto held = repository->lock("Application state is unavailable. Restart the app.");
    if (!held) return error_result(held.error());
    if (!(*held)->session) return error_result("Sign in to continue.");
    if (auto done = backup_to_file(**held, target); !done) return error_result(done.error());
    return Json(target.string());
  };
  return routines;
}

std::string quick_check(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "cannot open";
  }
  std::string result;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      if (!result.empty()) result += "\n";
      result += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
  } else {
    result = sqlite3_errmsg(db);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

}  // namespace quill::testing
