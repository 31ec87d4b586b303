#pragma once
// The owner gate: the one test of whether the signed-in user is the owner, shared by every
// owner-only operation; each refuses with a text of its own.
#include <expected>
#include <string>
#include <string_view>

#include "db/repository.h"

namespace quill {

inline constexpr std::string_view kOwnerOnly = "Only the owner can change institute settings.";

// Whether the session is an object whose "role" is exactly the text "owner"; reads nothing else.
[[nodiscard]] bool owner_signed_in(const Repository& repository);

// Passes for the owner; anyone else is refused with kOwnerOnly, or with the given text.
[[nodiscard]] std::expected<void, std::string> require_owner(const Repository& repository);
[[nodiscard]] std::expected<void, std::string> require_owner(const Repository& repository, std::string_view refusal);

}  // namespace quill
