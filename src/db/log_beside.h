#pragma once
// The engine's write-ahead log left beside a database file by a program that stopped without
// closing, checked against the file before the engine replays it, and the mark that lets a later
// start tell a log of this file from one written for another state of it.
#include <sqlite3.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quill {

// Settles a log left beside `database_path` before the program's own connection replays it. A log
// that can be told to belong to another state of the file than the one there now (a backup put in
// the file's place, say), or whose replay gives a damaged database, is moved aside, keeping every
// byte, and its new path answered; the file is then checked alone. A log that belongs, one the
// engine would not replay anyway, and a file another process has open are left as they are.
// Fails when the log cannot be moved, and with the damaged-file words when the file alone is
// damaged too.
std::expected<std::optional<std::filesystem::path>, std::string> settle_log_beside(
    const std::filesystem::path& database_path, long long now_unix_ms);

// Marks every log the main connection `db` writes with a copy of the file's first page whose
// header counter (user_version) is one more than the file's, so a later start can tell whether a
// log left by a crash follows the file beside it. The mark is the log's first commit, on its own:
// mark_log_before_write writes it before the first write of a new log, and the connection's own
// checkpoint writes it as soon as every frame is in the file, so a process stopped at any moment
// leaves either no new log or one that opens with its mark. A log the engine starts over some
// other way is marked right after its first commit. A mark that cannot be written is left out:
// the log is then judged by the database it gives.
void keep_logs_marked(sqlite3* db, const std::filesystem::path& database_path);

// Writes the mark of keep_logs_marked first when `db`, outside a transaction, is about to write
// and its next write would start a new log; does nothing for a connection whose logs are not
// marked.
void mark_log_before_write(sqlite3* db);

}  // namespace quill
