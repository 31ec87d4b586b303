#pragma once
// The text and date checks that the exam operations apply to their input members.
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill::exams {

// The member's text when the input is an object holding a JSON string under `key`; empty text for
// anything else, so a missing member and one of another JSON type are refused alike.
std::string text_member(const Json& input, std::string_view key);

// Removes Unicode white space at both ends.
std::string_view trim(std::string_view text);

// Trimmed text, or "VALIDATION: {label} is required." / "VALIDATION: {label} must be at most
// {max} characters." (counted in Unicode characters).
std::expected<std::string, std::string> validate_text(std::string_view text, std::string_view label,
                                                      std::size_t max_chars, bool required);

// A calendar date written exactly as "%Y-%m-%d" prints it; otherwise "VALIDATION: Invalid date.".
std::expected<std::string, std::string> validate_date(std::string_view text);

// RFC 3339 in UTC with the offset "+00:00" and 0, 3, 6 or 9 fraction digits.
std::string utc_timestamp(std::chrono::system_clock::time_point at);

// Compact JSON text (members in ascending key order); never throws.
std::string compact_json(const Json& value);

}  // namespace quill::exams
