#pragma once
// Every operation answers one JSON value or one user-facing error text; nothing is thrown
// across a module boundary.
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace quill {

using Json = nlohmann::json;
using OpResult = std::expected<Json, std::string>;

[[nodiscard]] inline OpResult error_result(std::string message) { return std::unexpected(std::move(message)); }

}  // namespace quill
