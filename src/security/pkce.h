#pragma once
// The proof key of an OAuth code exchange (PKCE, S256): a secret verifier the program keeps and
// the challenge derived from it that travels in the browser's URL.
#include <expected>
#include <string>
#include <string_view>

namespace quill {

// 32 random bytes as URL-safe base64 without padding: 43 characters.
[[nodiscard]] std::expected<std::string, std::string> random_token();
// The PKCE S256 challenge of a code verifier: base64url(SHA-256(verifier)), 43 characters.
std::string code_challenge(std::string_view verifier);

}  // namespace quill
