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
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, std::string> settle_log_beside(
    const std::filesystem::path& database_path, long long now_unix_ms);

}  // namespace quill
