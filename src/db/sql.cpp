#include "db/sql.h"

#include "core/utf8.h"
#include "db/log_mark.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace quill {
namespace {

std::expected<Statement, DbError> prepare_one(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  Statement statement(raw);
  if (rc != SQLITE_OK) return std::unexpected(engine_error(db, rc));
  if (!statement) return std::unexpected(DbError{SQLITE_MISUSE, "no statement in the query text"});
  // Only white space and comments may follow the one statement.
  const char* end = sql.data() + sql.size();
  if (tail != nullptr && tail < end) {
    sqlite3_stmt* extra = nullptr;
    const char* rest = tail;
    while (rest < end) {
      const int extra_rc = sqlite3_prepare_v2(db, rest, static_cast<int>(end - rest), &extra, &rest);
      if (extra != nullptr) {
        const Statement surplus(extra);
        return std::unexpected(DbError{SQLITE_MISUSE, "multiple statements provided"});
      }
      if (extra_rc != SQLITE_OK) return std::unexpected(engine_error(db, extra_rc));
      if (rest == nullptr) break;
    }
  }
  return statement;
}

std::expected<void, DbError> bind_all(sqlite3* db, sqlite3_stmt* statement, const SqlParams& params) {
  const int expected = sqlite3_bind_parameter_count(statement);
  if (expected != static_cast<int>(params.size())) {
    return std::unexpected(DbError{SQLITE_RANGE, "wrong number of parameters: expected " + std::to_string(expected) +
                                                     ", got " + std::to_string(params.size())});
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const int rc = std::visit(
        [&](const auto& value) -> int {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            return sqlite3_bind_null(statement, index);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return sqlite3_bind_int64(statement, index, value);
          } else if constexpr (std::is_same_v<T, double>) {
            return sqlite3_bind_double(statement, index, value);
          } else if constexpr (std::is_same_v<T, std::string>) {
            return sqlite3_bind_text64(statement, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          } else {
            return sqlite3_bind_blob64(statement, index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT);
          }
        },
        params[i]);
    if (rc != SQLITE_OK) return std::unexpected(engine_error(db, rc));
  }
  return {};
}

}  // namespace

namespace {
constexpr std::string_view kDamagedFile = "The database file is damaged: ";

// A failure whose message engine_error has already made the whole answer.
bool names_damaged_file(const DbError& error) {
  return is_damaged_file(error) && error.message.starts_with(kDamagedFile);
}
}  // namespace

bool is_damaged_file(const DbError& error) {
  return (error.code & 0xff) == SQLITE_CORRUPT || (error.code & 0xff) == SQLITE_NOTADB;
}

namespace {
// Whether the file system under `file` refuses writes now. A disk that reports errors is turned
// read-only by the system, which the engine passes on only as a write that failed; and a file
// system in that state may still call itself writable, so only opening the file for writing tells.
bool file_system_read_only(const char* file) {
  const int fd = ::open(file, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EROFS;
}

// The database files whose disk failed a write or a sync since the program started. After such a
// failure the engine may answer that the file is damaged (it found its cache and the disk
// disagreeing), while the file on the disk is whole and the log beside it holds every saved
// change; so until the program restarts, every failure on that file keeps the disk's words,
// which never advise removing the log.
std::mutex g_failing_disks_mutex;
std::vector<std::string> g_failing_disks;

void remember_failing_disk(const char* file) {
  std::lock_guard lock(g_failing_disks_mutex);
  if (std::find(g_failing_disks.begin(), g_failing_disks.end(), file) == g_failing_disks.end()) {
    g_failing_disks.emplace_back(file);
  }
}

bool disk_failed_before(const char* file) {
  std::lock_guard lock(g_failing_disks_mutex);
  return std::find(g_failing_disks.begin(), g_failing_disks.end(), file) != g_failing_disks.end();
}

// The database files the engine found damaged since the program started: the program writes
// nothing of its own into them any more, so the file stays as the damage left it for whoever
// repairs it.
std::vector<std::string> g_damaged_files;

void remember_damaged_file(const char* file) {
  std::lock_guard lock(g_failing_disks_mutex);
  if (std::find(g_damaged_files.begin(), g_damaged_files.end(), file) == g_damaged_files.end()) {
    g_damaged_files.emplace_back(file);
  }
}

// Whether the program may write a change of its own (the log's mark) before `db`'s next write.
bool own_writes_allowed(sqlite3* db) {
  const char* file = sqlite3_db_filename(db, "main");
  if (file == nullptr || *file == '\0') return true;
  std::lock_guard lock(g_failing_disks_mutex);
  return std::find(g_failing_disks.begin(), g_failing_disks.end(), file) == g_failing_disks.end() &&
         std::find(g_damaged_files.begin(), g_damaged_files.end(), file) == g_damaged_files.end();
}

// Whether the file system under `file` has stopped taking writes: shut down (as a pulled cable or
// a dying drive leaves it, every open for writing fails with an I/O error) or turned read-only.
bool file_system_stopped(const char* file) {
  const int fd = ::open(file, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EROFS || errno == EIO;
}

std::string disk_errors_words(const std::string& folder) {
  return "The disk holding " + folder + " reports errors, so this may not have been saved. "
         "Close the program, copy " + folder + " to another disk and have this one checked.";
}

bool disk_full(const std::string& folder) {
  struct statvfs info{};
  return ::statvfs(folder.c_str(), &info) == 0 && info.f_bavail == 0;
}

// A failure that says nothing about the statement but about the disk under the file: retrying
// the same write cannot help, so the words name the folder and what the person can do.
void explain_disk_trouble(sqlite3* db, DbError& error) {
  const char* file = db != nullptr ? sqlite3_db_filename(db, "main") : nullptr;
  if (file == nullptr || *file == '\0') return;
  const int primary = error.code & 0xff;
  const bool write_failed = (primary == SQLITE_IOERR && error.code != SQLITE_IOERR_NOMEM) ||
                            primary == SQLITE_CANTOPEN ||
                            (primary == SQLITE_READONLY && error.code != SQLITE_READONLY_DBMOVED);
  if (primary != SQLITE_FULL && !write_failed) return;
  const std::string folder = std::filesystem::path(file).parent_path().string();
  if (primary == SQLITE_FULL || disk_full(folder)) {
    error.message = "The disk holding " + folder + " is full, so nothing could be saved. "
                    "Free some space on it and try again.";
  } else if (file_system_read_only(file)) {
    error.message = "The disk holding " + folder + " has turned read-only, which a failing disk does, so nothing "
                    "can be saved. Close the program, copy " + folder + " to another disk and have this one checked.";
  } else if (primary == SQLITE_IOERR) {
    error.message = disk_errors_words(folder);
  } else {
    return;
  }
  if (primary == SQLITE_IOERR || primary == SQLITE_READONLY) remember_failing_disk(file);
  error.explained = true;
}
}  // namespace

std::optional<DbError> failing_disk(sqlite3* db) {
  const char* file = db != nullptr ? sqlite3_db_filename(db, "main") : nullptr;
  if (file == nullptr || *file == '\0') return std::nullopt;
  if (!disk_failed_before(file) && !file_system_stopped(file)) return std::nullopt;
  remember_failing_disk(file);
  DbError error{SQLITE_IOERR, disk_errors_words(std::filesystem::path(file).parent_path().string())};
  error.explained = true;
  return error;
}

DbError engine_error(sqlite3* db, int rc) {
  DbError error{rc, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
  const char* file = db != nullptr ? sqlite3_db_filename(db, "main") : nullptr;
  if (!is_damaged_file(error)) {
    explain_disk_trouble(db, error);
    return error;
  }
  if (file == nullptr || *file == '\0') return error;
  if (disk_failed_before(file) || file_system_stopped(file)) {
    remember_failing_disk(file);
    error.message = disk_errors_words(std::filesystem::path(file).parent_path().string());
    error.explained = true;
    return error;
  }
  remember_damaged_file(file);
  const std::string name = std::filesystem::path(file).filename().string();
  error.message = std::string(kDamagedFile) + file +
                  ". Close the program and put a backup in its place: a backup file you saved, or the newest copy "
                  "in the update-backups folder beside it. Remove " + name + "-wal and " + name +
                  "-shm from the folder too, so nothing of the damaged file is read back.";
  return error;
}

std::optional<DbError> database_moved(sqlite3* db) {
  int moved = 0;
  // Connections without a file of their own (in memory) answer something other than SQLITE_OK.
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0) {
    return DbError{SQLITE_READONLY_DBMOVED, std::string(kDatabaseMoved)};
  }
  return std::nullopt;
}

std::string column_text(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) != SQLITE_TEXT) return {};
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  const std::string_view text(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
  return well_formed_utf8(text) ? std::string(text) : lossy_utf8(text);
}

Json row_to_json(sqlite3_stmt* statement) {
  Json row = Json::object();
  const int columns = sqlite3_column_count(statement);
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(statement, i);
    Json value;
    switch (sqlite3_column_type(statement, i)) {
      case SQLITE_INTEGER:
        value = static_cast<std::int64_t>(sqlite3_column_int64(statement, i));
        break;
      case SQLITE_FLOAT: {
        const double real = sqlite3_column_double(statement, i);
        value = std::isfinite(real) ? Json(real) : Json(nullptr);
        break;
      }
      case SQLITE_TEXT:
        value = column_text(statement, i);
        break;
      default:
        value = nullptr;
    }
    row[name != nullptr ? name : ""] = std::move(value);
  }
  return row;
}

namespace {

// Prepared statements kept per connection and keyed by their text, so that an operation running
// the same statement for each of thousands of rows parses it once. A statement is taken out of
// the cache while it runs, so a statement run again from inside itself simply gets a fresh one.
class StatementCache {
 public:
  static StatementCache& shared() {
    static StatementCache* cache = new StatementCache();  // outlives every connection's closer
    return *cache;
  }

  Statement take(sqlite3* db, std::string_view sql) {
    std::lock_guard lock(mutex_);
    const auto connection = entries_.find(db);
    if (connection == entries_.end()) return nullptr;
    const auto found = connection->second.find(sql);
    if (found == connection->second.end()) return nullptr;
    Statement statement = std::move(found->second);
    connection->second.erase(found);
    return statement;
  }

  void give_back(sqlite3* db, std::string_view sql, Statement statement) {
    sqlite3_reset(statement.get());
    sqlite3_clear_bindings(statement.get());
    std::lock_guard lock(mutex_);
    auto& statements = entries_[db];
    // Texts are a fixed set in practice; the bound only guards against one built from data.
    if (statements.size() >= kMaxPerConnection) statements.clear();
    statements.emplace(std::string(sql), std::move(statement));
  }

  void release(sqlite3* db) noexcept {
    std::unordered_map<std::string, Statement, TextHash, std::equal_to<>> statements;
    {
      std::lock_guard lock(mutex_);
      const auto connection = entries_.find(db);
      if (connection == entries_.end()) return;
      statements = std::move(connection->second);
      entries_.erase(connection);
    }
  }

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  static constexpr std::size_t kMaxPerConnection = 512;
  std::mutex mutex_;
  std::unordered_map<sqlite3*, std::unordered_map<std::string, Statement, TextHash, std::equal_to<>>> entries_;
};

// Hands a cached statement back when the query is over, whatever way it ends.
class CachedStatement {
 public:
  CachedStatement(sqlite3* db, std::string_view sql, Statement statement)
      : db_(db), sql_(sql), statement_(std::move(statement)) {}
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  ~CachedStatement() {
    if (statement_) StatementCache::shared().give_back(db_, sql_, std::move(statement_));
  }
  sqlite3_stmt* get() const { return statement_.get(); }

 private:
  sqlite3* db_;
  std::string_view sql_;
  Statement statement_;
};

std::expected<Statement, DbError> cached_or_prepared(sqlite3* db, std::string_view sql) {
  if (Statement statement = StatementCache::shared().take(db, sql)) return statement;
  return prepare_one(db, sql);
}

}  // namespace

void release_statement_cache(sqlite3* db) noexcept { StatementCache::shared().release(db); }

std::expected<void, DbError> for_each_row(sqlite3* db, std::string_view sql, const SqlParams& params,
                                          const std::function<void(sqlite3_stmt*)>& row) {
  auto prepared = cached_or_prepared(db, sql);
  if (!prepared) return std::unexpected(prepared.error());
  CachedStatement statement(db, sql, std::move(*prepared));
  if (sqlite3_stmt_readonly(statement.get()) == 0) {
    if (auto moved = database_moved(db)) return std::unexpected(std::move(*moved));
    if (own_writes_allowed(db)) mark_log_before_write(db);
  }
  if (auto bound = bind_all(db, statement.get(), params); !bound) return std::unexpected(bound.error());
  for (;;) {
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_ROW) {
      row(statement.get());
      continue;
    }
    if (rc == SQLITE_DONE) return {};
    return std::unexpected(engine_error(db, rc));
  }
}

std::expected<Rows, DbError> query_rows_raw(sqlite3* db, std::string_view sql, const SqlParams& params) {
  Rows rows;
  auto read = for_each_row(db, sql, params, [&](sqlite3_stmt* statement) { rows.push_back(row_to_json(statement)); });
  if (!read) return std::unexpected(read.error());
  return rows;
}

std::expected<Rows, std::string> query_rows(sqlite3* db, std::string_view sql, const SqlParams& params) {
  auto rows = query_rows_raw(db, sql, params);
  if (!rows) return std::unexpected(db_error_message(rows.error()));
  return std::move(*rows);
}

std::expected<std::int64_t, DbError> execute(sqlite3* db, std::string_view sql, const SqlParams& params) {
  auto rows = query_rows_raw(db, sql, params);
  if (!rows) return std::unexpected(rows.error());
  return static_cast<std::int64_t>(sqlite3_changes64(db));
}

std::expected<void, DbError> execute_script(sqlite3* db, std::string_view script) {
  if (auto moved = database_moved(db)) return std::unexpected(std::move(*moved));
  const std::string text(script);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    DbError error{rc, message != nullptr ? message : sqlite3_errstr(rc)};
    sqlite3_free(message);
    if (is_damaged_file(error)) return std::unexpected(engine_error(db, rc));
    explain_disk_trouble(db, error);
    return std::unexpected(std::move(error));
  }
  return {};
}

std::string db_error_message(const DbError& error) {
  if (error.is_constraint()) return "A matching record already exists or a related record is missing.";
  if (names_damaged_file(error) || error.explained) return error.message;
  return "Database operation failed: " + error.message;
}

std::string academic_db_error(const DbError& error) {
  if (error.is_constraint()) return "CONFLICT: A matching record already exists or a related record is missing.";
  if (error.code == SQLITE_READONLY_DBMOVED || names_damaged_file(error)) return "DATABASE: " + error.message;
  std::fprintf(stderr, "Academic database operation failed: %s\n", error.message.c_str());
  if (error.explained) return "DATABASE: " + error.message;
  return "DATABASE: Database operation failed. Please retry.";
}

namespace {
// Whether `text` starts with an answer's code: capitals and underscores, then ": ".
bool carries_code(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size() && ((text[length] >= 'A' && text[length] <= 'Z') || text[length] == '_')) ++length;
  return length > 0 && text.substr(length).starts_with(": ");
}
}  // namespace

OpResult keep_database_code(sqlite3* db, OpResult answer) {
  if (answer || carries_code(answer.error())) return answer;
  if (auto failing = failing_disk(db)) return error_result(academic_db_error(*failing));
  return answer;
}

OpResult load_record(sqlite3* db, std::string_view table, std::string_view id) {
  const std::string sql = "SELECT * FROM " + std::string(table) + " WHERE id=?";
  // Only coded operations (records, attendance, fees, exams) read records this way, so a failure
  // answers in their coded words, whatever the state of the disk.
  auto rows = query_rows_raw(db, sql, {std::string(id)});
  if (!rows) return error_result(academic_db_error(rows.error()));
  if (rows->empty()) return error_result("NOT_FOUND: Record no longer exists.");
  return std::move(rows->back());
}

Json json_string(std::string_view text) { return Json(std::string(text)); }

std::optional<std::string> json_id(const Json& input) {
  if (!input.is_object()) return std::nullopt;
  const auto it = input.find("id");
  if (it == input.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::expected<Transaction, DbError> Transaction::begin(sqlite3* db, Kind kind) {
  // A transaction, even a deferred one, mostly writes; the mark must come before it, as a commit
  // of its own.
  if (own_writes_allowed(db)) mark_log_before_write(db);
  auto started = execute_script(db, kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  if (!started) return std::unexpected(started.error());
  return Transaction(db);
}

Transaction::Transaction(Transaction&& other) noexcept : db_(other.db_), open_(std::exchange(other.open_, false)) {}

Transaction::~Transaction() {
  if (open_ && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::expected<void, DbError> Transaction::commit() {
  open_ = false;
  auto committed = execute_script(db_, "COMMIT");
  if (!committed && sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return committed;
}

}  // namespace quill
