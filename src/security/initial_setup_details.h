#pragma once
// The first-login details each user gives once, as stored: read by the set-up that writes them
// and by the workspace status that reports them.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

[[nodiscard]] std::expected<std::optional<Json>, std::string> load_initial_setup(Repository& repository, std::string_view user_id);
// The signed-in user's details; none when nobody is signed in.
[[nodiscard]] std::expected<std::optional<Json>, std::string> saved_initial_setup(Repository& repository);

}  // namespace quill
