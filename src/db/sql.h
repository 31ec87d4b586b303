#pragma once
// The shared row query, row-to-JSON conversion, error texts and transaction guard that every
// subsystem reads and writes the database through.
#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"

namespace quill {

// A database failure: the engine's primary result code (SQLITE_ERROR for failures that the
// binding detects itself) and the message.
struct DbError {
  int code = SQLITE_ERROR;
  std::string message;
  // Set where the message already says what happened to the disk and what to do: no retry can
  // help there, so the error texts pass it on instead of asking for one.
  bool explained = false;
  bool is_constraint() const { return (code & 0xff) == SQLITE_CONSTRAINT; }
};

// The answer to a write on a database file that was deleted, moved or replaced since it was
// opened: the engine would keep writing to the old file, which nothing will ever read again.
inline constexpr std::string_view kDatabaseMoved =
    "The database file was deleted or moved while the program was running, so nothing can be saved. "
    "Put the data folder back or restart the program.";

// A DbError with code SQLITE_READONLY_DBMOVED when the connection's main file is no longer at the
// path it was opened from.
[[nodiscard]] std::optional<DbError> database_moved(sqlite3* db);

// The failure of an engine call on `db` that answered `rc`, with the engine's message; where the
// engine found the file damaged or not a database at all, the message instead names the file and
// says how to go back to a backup, since nothing the program does will get past the damage. A
// full disk, a disk that reports errors and one that has turned read-only are named with the
// folder they hold and what to do (`explained`).
DbError engine_error(sqlite3* db, int rc);

// The disk's words for `db`'s file when its disk failed a write or a sync since the program
// started, or its file system has stopped taking writes; none while the disk is well.
[[nodiscard]] std::optional<DbError> failing_disk(sqlite3* db);

// Whether the engine found the database file damaged or of another format.
[[nodiscard]] bool is_damaged_file(const DbError& error);

// A prepared statement, finalized when it leaves scope.
struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

struct Blob {
  std::vector<unsigned char> bytes;
};

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, Blob>;
using SqlParams = std::vector<SqlValue>;
using Rows = std::vector<Json>;

// Runs exactly one statement and answers every row as a JSON object keyed by column name. A
// statement that may write is refused when database_moved finds the file gone.
[[nodiscard]] std::expected<Rows, DbError> query_rows_raw(sqlite3* db, std::string_view sql, const SqlParams& params = {});

// Runs exactly one read like query_rows_raw and hands each row, as the stepped statement, to
// `row`: for reads of many rows whose callers need no JSON object around each.
[[nodiscard]] std::expected<void, DbError> for_each_row(sqlite3* db, std::string_view sql, const SqlParams& params,
                                          const std::function<void(sqlite3_stmt*)>& row);

// A text column of the current row as row_to_json gives it: made well-formed UTF-8; empty when the
// value is not text.
std::string column_text(sqlite3_stmt* statement, int column);

// The same, with failures already turned into db_error_message's text.
[[nodiscard]] std::expected<Rows, std::string> query_rows(sqlite3* db, std::string_view sql, const SqlParams& params = {});

// Runs a statement for its effect; answers the number of changed rows. A failure left unread
// would let the caller go on as if the write had happened, so the answer must be looked at.
[[nodiscard]] std::expected<std::int64_t, DbError> execute(sqlite3* db, std::string_view sql, const SqlParams& params = {});

// Runs a script of several statements without parameters (schema, pragmas, BEGIN, COMMIT); refused
// when database_moved finds the file gone.
[[nodiscard]] std::expected<void, DbError> execute_script(sqlite3* db, std::string_view script);

// The current row of a stepped statement as a JSON object.
Json row_to_json(sqlite3_stmt* statement);

// Plain error texts (accounts, settings, start-up, directory).
std::string db_error_message(const DbError& error);
// Coded error texts (records, attendance, fees, exams); a non-constraint failure's message goes
// to standard error, since the text itself does not carry it.
std::string academic_db_error(const DbError& error);

// An operation's answer, except that a refusal carrying no code of its own (a read on the way went
// through the plain error texts) while the disk under `db`'s file is failing answers the disk's
// words with the "DATABASE: " code, as every coded operation's database failure does.
[[nodiscard]] OpResult keep_database_code(sqlite3* db, OpResult answer);

// One record of a fixed table by id; "NOT_FOUND: Record no longer exists." when absent.
[[nodiscard]] OpResult load_record(sqlite3* db, std::string_view table, std::string_view id);

Json json_string(std::string_view text);
// The input's "id" member when it is a JSON string, unchanged; none otherwise.
[[nodiscard]] std::optional<std::string> json_id(const Json& input);

// A transaction that rolls back unless committed. A failed COMMIT is rolled back too, so the
// shared connection is never left inside a transaction.
class Transaction {
 public:
  enum class Kind { Deferred, Immediate };
  [[nodiscard]] static std::expected<Transaction, DbError> begin(sqlite3* db, Kind kind = Kind::Immediate);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  [[nodiscard]] std::expected<void, DbError> commit();

 private:
  explicit Transaction(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  bool open_ = true;
};

}  // namespace quill
