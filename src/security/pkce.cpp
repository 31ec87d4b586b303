/*
 * Makes the random verifier and its hashed challenge, both as base64 text.
 */
#include "security/pkce.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include "platform/base64.h"

namespace quill {

std::expected<std::string, std::string> random_token() {
  unsigned char bytes[32];
  // Any result but 1 means the buffer was not filled with usable random bytes.
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::unexpected(std::string("no secure random source"));
  return base64_text(bytes, Base64Alphabet::url_safe_unpadded);
}

std::string code_challenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  // Hashes the verifier's characters as given, not the bytes they encode.
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64_text(digest, Base64Alphabet::url_safe_unpadded);
}

}  // namespace quill
