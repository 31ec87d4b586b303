#pragma once
// The one database connection of the process and the signed-in session.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/clock.h"

namespace quill {

// Finalises the statements that the shared query kept prepared for `db` (db/sql.cpp).
void release_statement_cache(sqlite3* db) noexcept;

struct SqliteCloser {
  void operator()(sqlite3* db) const noexcept {
    release_statement_cache(db);
    sqlite3_close_v2(db);
  }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

struct Repository {
  std::filesystem::path database_path;
  std::optional<std::chrono::steady_clock::time_point> sign_in_locked_until;
  SqliteHandle connection;
  std::optional<Json> session;
  std::uint8_t failed_sign_ins = 0;
  // Every operation reads the time through this clock (fixed in tests and the harness).
  std::shared_ptr<const Clock> clock = system_clock();
  // Member names that the raw text of the running operation's input object gave more than once
  // (the parsed input keeps the last); set by the command bridge for one operation at a time.
  std::vector<std::string> repeated_input_members;

  sqlite3* db() const { return connection.get(); }
};

}  // namespace quill
