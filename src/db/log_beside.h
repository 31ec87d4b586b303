#pragma once
// The engine's write-ahead log left beside a database file by a program that stopped without
// closing, checked against the file before the engine replays it.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quill {

// When the log beside `database_path` can be told to belong to another state of the file than
// the one there now (a backup put in the file's place, say), moves it aside, keeping every byte,
// and answers where it went; the engine would otherwise replay it on top of the file. A log that
// may belong, one the engine would not replay anyway, and a file another process has open are
// left as they are. Fails only when the log cannot be moved.
std::expected<std::optional<std::filesystem::path>, std::string> set_aside_foreign_log(
    const std::filesystem::path& database_path, long long now_unix_ms);

}  // namespace quill
