/*
 * Turns the rows of one read straight into the JSON array text of a reply. query_rows_reply drives
 * for_each_row; the first row makes a RowTextWriter, which asks row_members once for the sorted,
 * ready-quoted keys, and the same keys then serve the rows that follow. Each row is appended to
 * the current block, and at the end the blocks are joined into one byte vector for
 * json_text_reply.
 */
#include "db/rows_reply.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/reply_text.h"
#include "core/utf8.h"

namespace quill {

std::vector<RowMember> row_members(sqlite3_stmt* statement) {
  const int columns = sqlite3_column_count(statement);
  std::vector<std::pair<std::string, int>> named;
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(statement, i);
    named.emplace_back(name != nullptr ? name : "", i);
  }
  // Stable, so equal names stay in column order and the last of a run is the later column. Columns
  // b, a, b sort to a(1), b(0), b(2); the loop skips b(0) and keeps a from column 1 and b from
  // column 2.
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<RowMember> members;
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (i + 1 < named.size() && named[i + 1].first == named[i].first) continue;
    std::string key = members.empty() ? "{" : ",";
    put_json_string(key, named[i].first);
    key.push_back(':');
    members.push_back(RowMember{named[i].second, std::move(named[i].first), std::move(key)});
  }
  return members;
}

namespace {

// Writes rows as the objects row_to_json makes of them dump.
class RowTextWriter {
 public:
  explicit RowTextWriter(sqlite3_stmt* statement) : members_(row_members(statement)) {}

  void put(std::string& out, sqlite3_stmt* statement) const {
    if (members_.empty()) {
      out += "{}";
      return;
    }
    for (const RowMember& member : members_) {
      out += member.key;
      put_value(out, statement, member.column);
    }
    out.push_back('}');
  }

 private:
  static void put_value(std::string& out, sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
      case SQLITE_INTEGER:
        put_json_integer(out, sqlite3_column_int64(statement, column));
        return;
      case SQLITE_FLOAT:
        put_json_double(out, sqlite3_column_double(statement, column));
        return;
      case SQLITE_TEXT: {
        // The text is fetched before its length: sqlite3_column_bytes then counts the UTF-8 bytes
        // this pointer refers to.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const std::string_view text(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        if (well_formed_utf8(text)) {
          put_json_string(out, text);
        } else {
          put_json_string(out, lossy_utf8(text));
        }
        return;
      }
      // NULL and BLOB values both end here.
      default:
        out += "null";
    }
  }

  std::vector<RowMember> members_;
};

// The text is written in blocks and joined once at the end: a single growing buffer would hold
// up to three times the reply while it moves, and keep up to twice it.
constexpr std::size_t kReplyBlockBytes = std::size_t{1} << 20;

}  // namespace

OpResult query_rows_reply(sqlite3* db, std::string_view sql, const SqlParams& params) {
  std::optional<RowTextWriter> writer;
  std::vector<std::string> blocks(1);
  auto read = for_each_row(db, sql, params, [&](sqlite3_stmt* statement) {
    if (!writer) writer.emplace(statement);
    std::string* block = &blocks.back();
    // Tested before a row is added, so a row is not split and a block may pass the limit by one
    // row.
    if (block->size() >= kReplyBlockBytes) {
      block = &blocks.emplace_back();
    }
    // Only the first byte of the first block is '['; a row that opens a later block still needs
    // its comma.
    block->push_back(blocks.size() == 1 && block->empty() ? '[' : ',');
    writer->put(*block, statement);
  });
  if (!read) return error_result(db_error_message(read.error()));
  std::size_t size = 1;
  for (const std::string& block : blocks) size += block.size();
  std::vector<std::uint8_t> text;
  // size already counts the closing bracket; without rows one more byte is needed for the opening
  // one, giving "[]".
  text.reserve(size + (blocks.front().empty() ? 1 : 0));
  if (blocks.front().empty()) text.push_back('[');
  for (std::string& block : blocks) {
    text.insert(text.end(), block.begin(), block.end());
    // Swapping with an empty string frees the block at once; clear() would keep its memory until
    // the function returns.
    std::string().swap(block);
  }
  text.push_back(']');
  return json_text_reply(std::move(text));
}

}  // namespace quill
