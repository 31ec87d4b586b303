#pragma once
// The mark that ties each of a connection's SQLite write-ahead logs (WAL) to the state of the file
// it was written for, so a later start (settle_log_beside) can tell a log of this file from one
// written for another state of it.
#include <sqlite3.h>

#include <filesystem>

namespace quill {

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
