#include "db/database_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "db/shared_memory.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"

namespace quill {
namespace {

struct BackupCloser {
  void operator()(sqlite3_backup* backup) const noexcept { sqlite3_backup_finish(backup); }
};

DbError connection_error(sqlite3* db, int rc) {
  if (db == nullptr || sqlite3_errcode(db) == SQLITE_OK) return DbError{rc, sqlite3_errstr(rc)};
  return engine_error(db, rc);
}

// The first row's first column of a statement without parameters.
[[nodiscard]] std::expected<Statement, DbError> step_first_row(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  Statement statement(raw);
  if (rc != SQLITE_OK) return std::unexpected(connection_error(db, rc));
  const int step = sqlite3_step(statement.get());
  if (step == SQLITE_DONE) return std::unexpected(DbError{SQLITE_ERROR, "query returned no rows"});
  if (step != SQLITE_ROW) return std::unexpected(connection_error(db, step));
  return statement;
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  std::filesystem::remove(path.string() + "-journal", ignored);
}

// The older installation's file is not this installation's database, so its failures keep the
// engine's (SQLite's) own words, also where the engine finds it damaged (the import then stops
// before anything is copied).
std::string import_error_message(const DbError& error) {
  if (is_damaged_file(error)) return db_error_message(DbError{error.code, sqlite3_errstr(error.code & 0xff)});
  return db_error_message(error);
}

// The highest schema format the engine reads (header byte 44); a file of a higher one is refused
// by the engine as "unsupported file format".
constexpr std::uint32_t kHighestSchemaFormat = 4;

// The schema format a database file's header gives, or none when the file holds no header.
[[nodiscard]] std::optional<std::uint32_t> schema_format(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  unsigned char header[100];
  const bool read = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  ::close(fd);
  static constexpr char kMagic[] = "SQLite format 3";
  if (!read || std::memcmp(header, kMagic, sizeof kMagic) != 0) return std::nullopt;
  return (std::uint32_t{header[44]} << 24) | (std::uint32_t{header[45]} << 16) | (std::uint32_t{header[46]} << 8) |
         std::uint32_t{header[47]};
}

// A file URI for `path` that the engine reads as written: every byte but the unreserved ones and
// the separators is escaped.
std::string file_uri(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char c : path.string()) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xf];
    }
  }
  return uri;
}

// Whether the copy at `path` holds an institute: at least one account. A copy made before the first
// migrations, or an empty backup, holds the tables but nobody to sign in, and put back it would
// give an institute without its owner. The copy is read as it lies, without its write-ahead log
// (WAL) or any file beside it, so looking writes nothing.
[[nodiscard]] bool holds_institute(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return false;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2((file_uri(absolute) + "?immutable=1").c_str(), &raw,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  SqliteHandle handle(raw);
  if (rc != SQLITE_OK) return false;
  auto row = step_first_row(raw, "SELECT count(*) FROM users");
  return row && sqlite3_column_int64(row->get(), 0) > 0;
}

// The files in the data folder that show an institute's data was kept there: a copy of the
// database made before a migration, before an update, or by the import, or another database file
// beside it. Only files with something in them count.
std::vector<std::filesystem::path> copies_beside(const std::filesystem::path& database_path) {
  const std::filesystem::path folder = database_path.parent_path();
  const std::string stem = database_path.stem().string() + ".";
  std::vector<std::filesystem::path> candidates;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().filename() == database_path.filename()) continue;
    if (name.ends_with(".sqlite") || name.starts_with(stem + "migration-")) candidates.push_back(entry.path());
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder / "update-backups", ec)) {
    if (entry.path().filename().string().ends_with(".sqlite")) candidates.push_back(entry.path());
  }
  std::vector<std::filesystem::path> copies;
  for (const auto& copy : candidates) {
    std::error_code entry_ec;
    if (!std::filesystem::is_regular_file(copy, entry_ec) || std::filesystem::file_size(copy, entry_ec) == 0 || entry_ec) {
      continue;
    }
    copies.push_back(copy);
  }
  return copies;
}

// The newest of `copies` that holds the institute, the one to put back.
[[nodiscard]] std::optional<std::filesystem::path> newest_institute_copy(const std::vector<std::filesystem::path>& copies) {
  std::optional<std::filesystem::path> newest;
  std::filesystem::file_time_type newest_time{};
  for (const auto& copy : copies) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(copy, ec);
    if (ec || (newest && written <= newest_time) || !holds_institute(copy)) continue;
    newest = copy;
    newest_time = written;
  }
  return newest;
}

// The engine's write-ahead log (WAL, the "-wal" file) beside the database file when it holds
// anything: a log is only ever made for a file that already has its header, so beside an empty or
// missing file it is what is left of an institute's records, which the engine would start over on
// opening the file.
[[nodiscard]] std::optional<std::filesystem::path> log_with_data_beside(const std::filesystem::path& database_path) {
  const std::filesystem::path log = database_path.string() + "-wal";
  struct stat info{};
  if (::lstat(log.c_str(), &info) != 0) return std::nullopt;
  if (S_ISREG(info.st_mode) && info.st_size == 0) return std::nullopt;
  return log;
}

std::string log_beside_words(const std::filesystem::path& database_path, const std::filesystem::path& log,
                             const char* state) {
  return std::string("The database file is ") + state + ": " + database_path.string() +
         ", but the log beside it holds an institute's records: " + log.string() +
         ". Nothing was written to either file. Close the program and copy the data folder somewhere safe first: "
         "the log may hold records that no backup has. Then put a backup file you saved in the database file's "
         "place, named " + database_path.filename().string() + ".";
}

}  // namespace

bool marked_immutable(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0;
  ::close(fd);
  return immutable;
}

std::string damaged_file_message(const std::filesystem::path& database_path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(database_path, ec);
  if (ec) absolute = database_path;
  // The engine's damaged-file failure on a connection to the file carries the words; opening
  // reads nothing from the file.
  sqlite3* raw = nullptr;
  sqlite3_open_v2(absolute.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  SqliteHandle handle(raw);
  return engine_error(raw, SQLITE_CORRUPT).message;
}

std::expected<void, std::string> refuse_unopenable_path(const std::filesystem::path& database_path) {
  struct stat link{};
  if (::lstat(database_path.c_str(), &link) != 0) {
    if (const auto log = log_with_data_beside(database_path)) {
      return std::unexpected(log_beside_words(database_path, *log, "missing"));
    }
    return {};  // nothing there: a first start
  }
  struct stat target{};
  if (S_ISLNK(link.st_mode) && ::stat(database_path.c_str(), &target) != 0) {
    std::error_code ec;
    const auto points_to = std::filesystem::read_symlink(database_path, ec);
    return std::unexpected("The database file is a link to a file that is not there: " + database_path.string() +
                           " points to " + (ec ? std::string("a missing file") : points_to.string()) +
                           ". Close the program and put the database file back where the link points, or put a "
                           "backup in the link's place: a backup file you saved, or the newest copy in the "
                           "update-backups folder beside it.");
  }
  if (!S_ISLNK(link.st_mode)) target = link;
  if (S_ISDIR(target.st_mode)) {
    return std::unexpected("The database file is a folder: " + database_path.string() +
                           ". Close the program, move that folder out of the data folder and put a backup in its "
                           "place: a backup file you saved, or the newest copy in the update-backups folder beside "
                           "it.");
  }
  if (!S_ISREG(target.st_mode)) {
    return std::unexpected("The database file is not a file: " + database_path.string() +
                           ". Close the program, move it out of the data folder and put a backup in its place: a "
                           "backup file you saved, or the newest copy in the update-backups folder beside it.");
  }
  if (target.st_size == 0) {
    if (const auto log = log_with_data_beside(database_path)) {
      return std::unexpected(log_beside_words(database_path, *log, "empty"));
    }
    const auto copies = copies_beside(database_path);
    if (copies.empty()) return {};
    const std::string start = "The database file is empty: " + database_path.string() +
                              ". An institute's data was kept in this folder, so nothing was written to the empty "
                              "file. ";
    if (const auto copy = newest_institute_copy(copies)) {
      return std::unexpected(start + "Close the program and put the newest copy in its place: " + copy->string() +
                             " (or a newer backup file you saved), named " + database_path.filename().string() + ".");
    }
    return std::unexpected(start + "No copy in this folder holds the institute's accounts and records. Close the "
                                   "program and put a backup file you saved in its place, named " +
                           database_path.filename().string() + ".");
  }
  if (const auto format = schema_format(database_path); format && *format > kHighestSchemaFormat) {
    return std::unexpected(damaged_file_message(database_path));
  }
  return {};
}

std::expected<SqliteHandle, DbError> open_connection(const std::filesystem::path& path, int flags) {
  // With URI names allowed, a relative name such as "file:x?mode=memory" would be read as a URI;
  // an absolute path never is.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  // The engine would create a missing file with the process's umask (usually world-readable); the
  // records are private, so the file is made first, for its owner alone. A file that cannot be made
  // is left for the engine to report as it opens it.
  if ((flags & SQLITE_OPEN_CREATE) != 0) static_cast<void>(create_private_file(absolute));
  install_shared_memory_layer();
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(absolute.c_str(), &raw, flags, nullptr);
  SqliteHandle handle(raw);
  if (rc != SQLITE_OK) return std::unexpected(connection_error(raw, rc));
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  return handle;
}

std::expected<void, DbError> online_copy(sqlite3* source, const std::filesystem::path& target) {
  auto destination = open_connection(target);
  if (!destination) return std::unexpected(destination.error());
  sqlite3* dest = destination->get();
  std::unique_ptr<sqlite3_backup, BackupCloser> backup(sqlite3_backup_init(dest, "main", source, "main"));
  if (!backup) return std::unexpected(connection_error(dest, sqlite3_errcode(dest)));
  int rc = SQLITE_OK;
  do {
    rc = sqlite3_backup_step(backup.get(), 100);
  } while (rc == SQLITE_OK);
  // Finishing records a failed step's message on the target connection.
  sqlite3_backup_finish(backup.release());
  if (rc != SQLITE_DONE) return std::unexpected(connection_error(dest, rc));
  if (const int after = sqlite3_errcode(dest); after != SQLITE_OK) return std::unexpected(connection_error(dest, after));
  return {};
}

std::expected<std::string, DbError> quick_check(sqlite3* db) {
  auto row = step_first_row(db, "PRAGMA quick_check");
  if (!row) return std::unexpected(row.error());
  const auto* text = sqlite3_column_text(row->get(), 0);
  const int length = sqlite3_column_bytes(row->get(), 0);
  if (text == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

std::expected<std::string, DbError> integrity_check(sqlite3* db) {
  auto row = step_first_row(db, "PRAGMA integrity_check");
  if (!row) return std::unexpected(row.error());
  const auto* text = sqlite3_column_text(row->get(), 0);
  const int length = sqlite3_column_bytes(row->get(), 0);
  if (text == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

std::expected<std::int64_t, DbError> count_legacy_tables(sqlite3* db) {
  auto row = step_first_row(
      db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('users','students','classes','settings')");
  if (!row) return std::unexpected(row.error());
  return static_cast<std::int64_t>(sqlite3_column_int64(row->get(), 0));
}

std::filesystem::path replace_database_extension(const std::filesystem::path& database_path,
                                                 std::string_view extension) {
  std::filesystem::path path = database_path;
  path.replace_extension(std::string(extension));
  return path;
}

std::expected<void, std::string> import_legacy_database(const std::filesystem::path& legacy_path,
                                                         const std::filesystem::path& database_path) {
  auto legacy = open_connection(legacy_path, SQLITE_OPEN_READONLY);
  if (!legacy) return std::unexpected(import_error_message(legacy.error()));

  auto legacy_check = quick_check(legacy->get());
  if (!legacy_check) return std::unexpected(import_error_message(legacy_check.error()));
  if (*legacy_check != "ok") {
    return std::unexpected(std::string("Legacy database integrity check failed. Restore a valid backup before migrating."));
  }

  auto tables = count_legacy_tables(legacy->get());
  if (!tables) return std::unexpected(import_error_message(tables.error()));
  if (*tables != 4) return std::unexpected(std::string("Legacy database is not a supported Quillstead database."));

  const std::filesystem::path copy_path = replace_database_extension(database_path, "migration-" + new_uuid_v4());
  if (auto copied = online_copy(legacy->get(), copy_path); !copied) {
    // A half-written copy is of no use to anyone; it never takes the database's place.
    remove_quietly(copy_path);
    return std::unexpected(import_error_message(copied.error()));
  }

  {
    auto copy = open_connection(copy_path);
    if (!copy) return std::unexpected(import_error_message(copy.error()));
    auto copy_check = quick_check(copy->get());
    if (!copy_check) return std::unexpected(import_error_message(copy_check.error()));
    if (*copy_check != "ok") {
      copy->reset();
      remove_quietly(copy_path);
      return std::unexpected(std::string("Migration backup verification failed."));
    }
  }  // the copy's connection is closed before the file moves

  // One rename: the database path holds either nothing or the whole verified copy. When the folder
  // cannot be flushed after it, the copy is in place and the older file untouched: a power loss
  // that undoes the rename only brings the import back at the next start, so start-up goes on.
  if (auto renamed = rename_durably(copy_path, database_path); !renamed && !renamed.error().renamed) {
    return std::unexpected(std::error_code(renamed.error().error, std::generic_category()).message());
  }
  return {};
}

}  // namespace quill
