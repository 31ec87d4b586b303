#pragma once
// The database file on disk: opening connections, the engine's (SQLite's) online copy, integrity
// checks and the one-time import of an older installation's database.
#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "db/repository.h"
#include "db/sql.h"

namespace quill {

// The main connection's flags: read-write, create, URI names, no engine mutex (0x8046).
inline constexpr int kMainOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
inline constexpr int kBusyTimeoutMs = 5000;

// Opens a database file by its path (relative paths are made absolute, so a path is never read as
// a URI). A file that the call creates is readable by its owner alone; the engine gives its
// journal and log files the same mode. The connection waits up to 5000 ms when busy.
[[nodiscard]] std::expected<SqliteHandle, DbError> open_connection(const std::filesystem::path& path, int flags = kMainOpenFlags);

// The engine's online backup of `source`'s main database into the file at `target` (created
// when missing, overwritten page by page otherwise), 100 pages per step; a busy or locked step
// ends the copy at once.
[[nodiscard]] std::expected<void, DbError> online_copy(sqlite3* source, const std::filesystem::path& target);

// The first column of the first row of "PRAGMA quick_check" ("ok" for a sound file).
[[nodiscard]] std::expected<std::string, DbError> quick_check(sqlite3* db);

// The first column of the first row of "PRAGMA integrity_check": "ok" for a sound file, whose
// indexes also hold exactly their tables' rows.
[[nodiscard]] std::expected<std::string, DbError> integrity_check(sqlite3* db);

// How many of users, students, classes and settings the file holds as tables.
[[nodiscard]] std::expected<std::int64_t, DbError> count_legacy_tables(sqlite3* db);

// `database_path` with its extension replaced, e.g. "institute.sqlite" -> "institute.{extension}".
std::filesystem::path replace_database_extension(const std::filesystem::path& database_path, std::string_view extension);

// Whether the file or folder at `path` carries the immutable mark, which refuses every change,
// also root's.
[[nodiscard]] bool marked_immutable(const std::filesystem::path& path);

// The words that stop start-up on a database file the engine cannot read: they name the file and
// the way back to a backup.
std::string damaged_file_message(const std::filesystem::path& database_path);

// Refuses, before anything is written or imported, a database path the engine would fail on without
// naming the file or the way back (a folder or a link to nothing in its place, a file of a format
// the engine does not read), and an empty or missing file where the data folder shows that an
// institute's data was kept there (a write-ahead log (WAL) beside it, a copy of it), which the
// engine would take for a first start. The words name a copy to put back only when it holds the
// institute's accounts. Answers the text that ends start-up.
[[nodiscard]] std::expected<void, std::string> refuse_unopenable_path(const std::filesystem::path& database_path);

// Copies the older installation's database to `database_path` after checking it and the copy.
// The older file is only ever read. Answers nothing or the text that ends start-up.
[[nodiscard]] std::expected<void, std::string> import_legacy_database(const std::filesystem::path& legacy_path,
                                                         const std::filesystem::path& database_path);

}  // namespace quill
