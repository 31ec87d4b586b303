#include "setup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "db/database_file.h"
#include "db/log_beside.h"
#include "db/log_mark.h"
#include "db/schema.h"
#include "db/sql.h"
#include "platform/paths.h"
#include "platform/uuid.h"
#include "security/accounts.h"

namespace quill {
namespace {

// A data folder, or a file of the database in it, that this user may not change: SQLite and
// the system would say only "unable to open database file" or "Operation not permitted", so the
// words name what stands in the way and who can move it. A disk that is read-only as a whole is
// left to the database file's own words.
[[nodiscard]] std::expected<void, std::string> refuse_unwritable_folder(const std::filesystem::path& folder) {
  struct stat info{};
  if (::stat(folder.c_str(), &info) != 0) return {};
  if (::access(folder.c_str(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EPERM)) {
    const std::string start = "The data folder cannot be written: " + folder.string() + ". ";
    if (marked_immutable(folder)) {
      return std::unexpected(start + "It is marked unchangeable (immutable). Have that mark removed (chattr -i) "
                                     "and start again.");
    }
    if (info.st_uid != ::geteuid()) {
      return std::unexpected(start + "It belongs to another user. Make this user its owner, or give this user "
                                     "permission to write in it, and start again.");
    }
    return std::unexpected(start + "Give this user permission to write in it and start again.");
  }
  for (const char* name : {"institute.sqlite", "institute.sqlite-wal", "institute.sqlite-shm"}) {
    const std::filesystem::path file = folder / name;
    struct stat file_info{};
    if (::lstat(file.c_str(), &file_info) != 0 || !S_ISREG(file_info.st_mode)) continue;
    if (file_info.st_uid == ::geteuid()) continue;
    if (::access(file.c_str(), R_OK | W_OK) == 0 || (errno != EACCES && errno != EPERM)) continue;
    return std::unexpected("A file of the database belongs to another user, so this user cannot use it: " +
                           file.string() + ". Make this user the owner of the files in " + folder.string() +
                           ", or give this user permission to read and write them, and start again.");
  }
  return {};
}

// The data folder and its missing parents; the folder itself is its owner's alone.
[[nodiscard]] std::expected<void, std::string> create_data_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) {
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(std::error_code(errno, std::generic_category()).message());
  }
  if (!std::filesystem::is_directory(folder, ec)) {
    return std::unexpected(std::error_code(ENOTDIR, std::generic_category()).message());
  }
  if (auto writable = refuse_unwritable_folder(folder); !writable) return writable;
  // A folder made earlier (by an older version, or by hand) may be readable by others. One that
  // already is its owner's alone is left as it is, so a read-only disk is reported for the
  // database file it holds.
  struct stat info{};
  if (::stat(folder.c_str(), &info) == 0 && (info.st_mode & 07777) == 0700) return {};
  if (::chmod(folder.c_str(), 0700) != 0) {
    return std::unexpected(std::error_code(errno, std::generic_category()).message());
  }
  return {};
}

// Two programs writing one database at once answer each other's writes with "database is busy"
// now and then, and nothing says why; so the data folder is held while the program runs, and a
// second program refuses to start on it. The lock is on the folder itself: nothing is written
// into it, also where a start is refused or the disk is read-only.
[[nodiscard]] std::expected<FolderHold, std::string> hold_data_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is left for the database file's own words.
  if (fd < 0) return FolderHold();
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FolderHold(fd);
  const int error = errno;
  ::close(fd);
  if (error != EWOULDBLOCK) return FolderHold();
  return std::unexpected("The data folder is open in another copy of the program: " + folder.string() +
                         ". Only one copy can use it at a time. Close the other copy (it may be running in another "
                         "session of this user) and start again.");
}

// The disk is full when it has not one block available (as df counts it: the blocks a file system
// keeps in reserve do not count). Nothing could be saved, and SQLite's recovery of a write-ahead
// log (WAL) left beside the database needs blocks of its own, so start-up ends here with the
// reason. A disk that cannot tell is left for the database to report.
[[nodiscard]] std::expected<void, std::string> require_free_space(const std::filesystem::path& folder) {
  struct statvfs info{};
  if (::statvfs(folder.c_str(), &info) != 0) return {};
  if (info.f_bavail > 0) return {};
  return std::unexpected("The disk holding the data folder is full: " + folder.string() +
                         ". Free some space on it and start again.");
}

// Imports the older installation's database when this installation has none yet. Answers whether
// an import took place.
[[nodiscard]] std::expected<bool, std::string> import_if_first_start(const std::filesystem::path& database_path,
                                                       const std::optional<std::filesystem::path>& roaming) {
  // Without a known roaming folder there is no older installation to look for.
  if (!roaming) return false;
  std::error_code ec;
  const auto database_status = std::filesystem::status(database_path, ec);
  if (!ec && std::filesystem::exists(database_status)) return false;
  const std::filesystem::path legacy_path = *roaming / "quillstead" / "institute.sqlite";
  if (!std::filesystem::is_regular_file(legacy_path, ec)) return false;
  auto imported = import_legacy_database(legacy_path, database_path);
  if (!imported) return std::unexpected(imported.error());
  return true;
}

[[nodiscard]] std::expected<void, std::string> ensure_installation_id(sqlite3* db) {
  auto rows = query_rows(db, "SELECT value FROM settings WHERE key=?", {std::string("installation_id")});
  if (!rows) return std::unexpected(rows.error());
  if (!rows->empty()) return {};
  auto written = execute(db, "INSERT INTO settings(key,value) VALUES(?,?)", {std::string("installation_id"), new_uuid_v4()});
  if (!written) return std::unexpected(db_error_message(written.error()));
  return {};
}

[[nodiscard]] bool updater_configured(const UpdaterConfig& updater) {
  const auto first = updater.pubkey.find_first_not_of(" \t\n\v\f\r");
  return first != std::string::npos && !updater.endpoint.empty();
}

}  // namespace

std::expected<SetupOptions, std::string> default_setup_options(const AppContext& context) {
  const AppFolders folders = resolve_app_folders();
  if (!folders.roaming) return std::unexpected(std::string("failed to get app data dir: unknown path"));
  SetupOptions options;
  options.data_folder = *folders.roaming / std::string(context.config.identifier);
  options.roaming_folder = folders.roaming;
  options.package_version = std::string(context.config.version);
  options.updater = context.config.updater;
  options.hold_data_folder = true;
  return options;
}

std::expected<std::shared_ptr<AppState>, std::string> setup_application(const SetupOptions& options) {
  if (auto created = create_data_folder(options.data_folder); !created) return std::unexpected(created.error());
  FolderHold hold;
  if (options.hold_data_folder) {
    auto held = hold_data_folder(options.data_folder);
    if (!held) return std::unexpected(held.error());
    hold = std::move(*held);
  }
  if (auto space = require_free_space(options.data_folder); !space) return std::unexpected(space.error());
  const std::filesystem::path database_path = options.data_folder / "institute.sqlite";
  if (auto openable = refuse_unopenable_path(database_path); !openable) return std::unexpected(openable.error());

  auto migrated = import_if_first_start(database_path, options.roaming_folder);
  if (!migrated) return std::unexpected(migrated.error());

  // Before the first connection, which would replay the log left by a stopped program.
  const auto now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(options.clock->now().time_since_epoch()).count();
  auto aside = settle_log_beside(database_path, static_cast<long long>(now_ms));
  if (!aside) return std::unexpected(aside.error());
  if (*aside) {
    std::fprintf(stderr,
                 "The log beside %s was not written for the file there now (a backup put in its place?) or gave a "
                 "damaged database, so its changes were not applied. It is kept as %s.\n",
                 database_path.c_str(), (*aside)->c_str());
  }

  auto connection = open_database(database_path);
  if (!connection) return std::unexpected(connection.error());
  sqlite3* db = connection->get();
  if (auto done = migrate_schema(db, database_path, *options.clock); !done) return std::unexpected(done.error());
  if (auto done = upgrade_user_columns(db); !done) return std::unexpected(done.error());
  if (auto done = ensure_query_indexes(db); !done) return std::unexpected(done.error());
  if (auto done = ensure_installation_id(db); !done) return std::unexpected(done.error());
  keep_logs_marked(db, database_path);

  Repository repository;
  repository.database_path = database_path;
  repository.connection = std::move(*connection);
  repository.clock = options.clock;

  // ---- remembered session ----
  // The user who was signed in when the program last ran is restored into repository.session
  // here, before the repository is shared; until then nobody is signed in.
  if (auto restored = restore_remembered_user(repository); !restored) return std::unexpected(restored.error());

  auto state = std::make_shared<AppState>();
  state->repository = std::make_shared<Guarded<Repository>>(std::move(repository));
  state->migrated = *migrated;
  if (*aside) state->log_set_aside = **aside;
  state->data_folder_hold = std::move(hold);
  state->update_status = Json{{"availableVersion", ""},
                              {"configured", updater_configured(options.updater)},
                              {"message", ""},
                              {"percent", 0},
                              {"phase", "idle"},
                              {"version", options.package_version}};
  return state;
}

}  // namespace quill
