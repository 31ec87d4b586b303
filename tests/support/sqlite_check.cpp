/*
 * Opens a database file on a connection of its own and joins the rows of the engine's integrity
 * check, one per line.
 */
#include "support/sqlite_check.h"

#include <sqlite3.h>

namespace quill::testing {

std::string quick_check(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  // Read-only without the create flag, so a missing file is an error instead of a new empty
  // database.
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
