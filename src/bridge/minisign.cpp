/*
 * Decodes a minisign public key and checks a signature file against it and the package bytes. Both
 * texts arrive as base64 of a whole file, whose key and signature lines are base64 again, so each
 * is decoded twice. Verification succeeds only when the key id matches, the first signature fits
 * the data, and the second fits the first signature joined with the trusted comment.
 */
#include "bridge/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/base64.h"

namespace quill {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing space belongs to the prefix, so it is cut off with it and is not part of the signed
// comment.
constexpr std::string_view kTrusted = "trusted comment: ";

[[nodiscard]] bool sodium_ready() {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure. The static runs it once, even with several threads.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The views point into the caller's text, which must outlive them. A final newline adds no empty
// line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

const unsigned char* bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

std::expected<MinisignPublicKey, std::string> decode_minisign_public_key(std::string_view encoded_file) {
  const auto fail = [] { return std::unexpected(std::string("The update public key is not a minisign public key.")); };
  if (!sodium_ready()) return std::unexpected(std::string("The signature library could not be initialised."));
  const auto file = decode_base64(encoded_file);
  if (!file) return fail();
  const auto lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) return fail();
  const auto key = decode_base64(lines[1]);
  // The 42 bytes are a 2-byte tag, an 8-byte key id and a 32-byte key; checking the size first
  // keeps the copies below in bounds.
  if (!key || key->size() != 42 || key->compare(0, 2, "Ed") != 0) return fail();
  MinisignPublicKey decoded;
  std::memcpy(decoded.key_id.data(), key->data() + 2, 8);
  std::memcpy(decoded.key.data(), key->data() + 10, 32);
  return decoded;
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view encoded_signature_file,
                                                 std::span<const unsigned char> data) {
  const auto malformed = [] { return std::unexpected(std::string("The update signature is malformed.")); };
  if (!sodium_ready()) return std::unexpected(std::string("The signature library could not be initialised."));
  const auto file = decode_base64(encoded_signature_file);
  if (!file) return malformed();
  const auto lines = lines_of(*file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) return malformed();
  const auto signature = decode_base64(lines[1]);
  const auto global = decode_base64(lines[3]);
  // The 74 bytes are the tag, the key id and a 64-byte signature; the global signature is 64 bare
  // bytes.
  if (!signature || signature->size() != 74 || !global || global->size() != crypto_sign_BYTES) return malformed();

  const std::string algorithm = signature->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return malformed();
  // The id only tells which key was meant; a match proves nothing until the signatures are
  // checked.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), bytes(*signature) + 2)) {
    return std::unexpected(std::string("The update was signed with a different key."));
  }
  const unsigned char* raw_signature = bytes(*signature) + 10;
  const auto mismatch = [] { return std::unexpected(std::string("The update signature does not match the package.")); };

  int verified = -1;
  // "ED" signs the 64-byte BLAKE2b hash of the data, "Ed" the data itself.
  if (algorithm == "ED") {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(raw_signature, digest.data(), digest.size(), key.key.data());
  } else {
    verified = crypto_sign_verify_detached(raw_signature, data.data(), data.size(), key.key.data());
  }
  if (verified != 0) return mismatch();

  // The trusted comment is covered by the global signature, so it cannot be swapped either.
  const std::string_view trusted = lines[2].substr(kTrusted.size());
  // Must be the raw signature followed by the comment without its prefix: "trusted comment: v1"
  // gives 64 + 2 = 66 bytes.
  std::string covered(reinterpret_cast<const char*>(raw_signature), crypto_sign_BYTES);
  covered.append(trusted);
  if (crypto_sign_verify_detached(bytes(*global), bytes(covered), covered.size(), key.key.data()) != 0) {
    return mismatch();
  }
  return {};
}

}  // namespace quill
