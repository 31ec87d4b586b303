#pragma once
// Checks shared by the academic record operations: decoding a typed input record from the page's
// JSON, the email rule, and the save's timestamp.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// What one member of a typed input record must hold when present.
enum class MemberType {
  Text,        // a JSON string
  TextList,    // an array of JSON strings
  Boolean,     // true or false
};

struct MemberRule {
  std::string_view name;
  MemberType type;
  bool required = false;
  bool null_means_absent = false;  // a null value counts as leaving the member out
};

// The shape of a typed input record: its name (as the decoding messages call it) and its members.
struct RecordShape {
  std::string_view name;
  std::span<const MemberRule> members;
  // Whether a member named twice in the raw input is refused (the bridge reports repetitions in
  // Repository::repeated_input_members).
  bool refuse_repeated = false;
};

// Checks the input against the shape before anything is read from it: an object, every listed
// member present when required and of its type; members not listed are ignored. A mismatch
// answers "VALIDATION: " followed by the reader's description, e.g. "missing field `classId`" or
// "invalid type: null, expected a string".
[[nodiscard]] std::expected<void, std::string> decode_record(const Repository& repository, const Json& input,
                                               const RecordShape& shape);

// A member of a decoded record: the list of texts, or the empty list when it is absent or null.
std::vector<std::string> text_list_member(const Json& input, std::string_view name);
// Whether the member is present and not null.
[[nodiscard]] bool has_member(const Json& input, std::string_view name);

// A teacher's or student's email address of at most 254 characters (an account's is limited in
// bytes instead: normalize_email_bytes), trimmed and lower-cased: one "@" with something before
// it and a domain after it that holds a "." but neither begins nor ends with one, and no white
// space. The empty text when blank and not required.
[[nodiscard]] std::expected<std::string, std::string> validate_email_chars(std::string_view text, bool required);

// The current instant as the Timestamp every academic row stores.
std::string now_timestamp(const Repository& repository);

}  // namespace quill
