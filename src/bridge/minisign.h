#pragma once
// Verification of minisign signatures, the format update packages are signed in.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace quill {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// Reads a public key given as the Base64 text of a minisign public-key file (an untrusted
// comment line, then the Base64 key line).
[[nodiscard]] std::expected<MinisignPublicKey, std::string> decode_minisign_public_key(std::string_view encoded_file);

// Checks `data` against a signature given as the Base64 text of a minisign signature file: the
// key id must be the key's, the signature must be the key's Ed25519 signature of the data (form
// "Ed") or of its BLAKE2b-512 hash (form "ED"), and the global signature must cover the
// signature and its trusted comment.
[[nodiscard]] std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view encoded_signature_file,
                                                 std::span<const unsigned char> data);

}  // namespace quill
