#pragma once
// Rows answered as JSON text: for lists that may hold every student, where a JSON object made of
// each row would cost several times the reply and leave that much behind with the allocator.
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/sql.h"

namespace quill {

// One member of the object row_to_json makes of a row: its column, its name, and the text written
// before its value ("{" for the first member, "," for the others, then the quoted name and ':').
struct RowMember {
  int column = 0;
  std::string name;
  std::string key;
};

// The members of a statement's row objects in the order they dump: byte order of the column
// names, and of a name given twice only the later column, as the object keeps it.
std::vector<RowMember> row_members(sqlite3_stmt* statement);

// Runs exactly one read like query_rows and answers its rows as JSON text (json_text_reply), byte
// for byte what query_rows' rows would dump to, without a JSON object ever made of a row.
// Failures are worded as query_rows words them.
[[nodiscard]] OpResult query_rows_reply(sqlite3* db, std::string_view sql, const SqlParams& params = {});

}  // namespace quill
