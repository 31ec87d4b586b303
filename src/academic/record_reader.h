#pragma once
// The typed reader behind the class, timetable, attendance policy and check-in inputs: an input
// must be an object whose listed members have the JSON type the record needs, before anything is
// read from it. Mismatches are worded like the reader of the other record inputs
// ("VALIDATION: missing field `classId`", "VALIDATION: invalid type: null, expected a string").
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill {

enum class FieldKind {
  Text,          // a JSON string
  TextOrNull,    // a JSON string, or null for "not given"
  Boolean,       // true or false
  SmallCount,    // an integer 0..255
  Amount,        // an integer 0..2^64-1, or null for "not given"
  SignedCount,   // an integer in the signed 64-bit range
  RecordList,    // an array (its elements are read by the caller)
};

struct FieldRule {
  std::string_view name;
  FieldKind kind;
  bool required = false;
};

struct RecordRules {
  std::string_view name;  // the record's name in the "expected struct ..." message
  std::span<const FieldRule> fields;
};

// Success when the input fits the rules; otherwise "VALIDATION: " and the mismatch.
[[nodiscard]] std::expected<void, std::string> read_record(const Json& input, const RecordRules& rules);

// Members of an input that read_record accepted.
std::string text_field(const Json& record, std::string_view name);             // "" when absent
[[nodiscard]] std::optional<std::string> optional_text_field(const Json& record, std::string_view name);  // none when absent or null
[[nodiscard]] std::optional<std::int64_t> integer_field(const Json& record, std::string_view name);       // SmallCount, SignedCount
[[nodiscard]] std::optional<std::uint64_t> amount_field(const Json& record, std::string_view name);       // none when absent or null
[[nodiscard]] bool bool_field(const Json& record, std::string_view name);

}  // namespace quill
