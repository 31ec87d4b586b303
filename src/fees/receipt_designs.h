#pragma once
// The printed receipt's design: one JSON document kept in numbered versions, the newest being the
// current design. Every payment copies the current design into its receipt, so versions that a
// stored receipt names are kept; the others are pruned on the next save.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"
#include "db/sql.h"

namespace quill {

// The current design (normalised): the newest saved version, else the default built from the
// institute settings with version 0.
[[nodiscard]] OpResult load_receipt_design(const Repository& repository);
// Fills the members older documents may lack: texts, switches and a canonical accent.
[[nodiscard]] Json normalize_receipt_design(Json document);
// "navy", "teal", "plum", "ember" or "graphite" for a canonical accent or one of its aliases.
[[nodiscard]] std::optional<std::string> normalize_receipt_accent(std::string_view accent);
// One more than the highest stored version.
[[nodiscard]] std::expected<std::int64_t, DbError> next_receipt_template_version(sqlite3* db);

// getReceiptDesign and saveReceiptDesign; the academic router checks the owner before either.
[[nodiscard]] OpResult get_receipt_design(Repository& repository);
[[nodiscard]] OpResult save_receipt_design(Repository& repository, const Json& input);

}  // namespace quill
