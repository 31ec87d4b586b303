#pragma once
// Rows answered as JSON text: for lists that may hold every student, where a JSON object made of
// each row would cost several times the reply and leave that much behind with the allocator.
#include <sqlite3.h>

#include <string_view>

#include "core/result.h"
#include "db/sql.h"

namespace quill {

// Runs exactly one read like query_rows and answers its rows as JSON text (json_text_reply), byte
// for byte what query_rows' rows would dump to, without a JSON object ever made of a row.
// Failures are worded as query_rows words them.
OpResult query_rows_reply(sqlite3* db, std::string_view sql, const SqlParams& params = {});

}  // namespace quill
