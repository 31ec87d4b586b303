#pragma once
// The checks that every record operation applies to the fields the page sends, so that a field is
// cleaned and refused in the same words everywhere.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill {

// Unicode white space removed at both ends.
[[nodiscard]] std::string trim_text(std::string_view text);
// The number of Unicode scalar values (characters, not bytes).
std::size_t character_count(std::string_view text);

// The trimmed text, or "VALIDATION: {label} is required." / "VALIDATION: {label} must be at
// most {max} characters.".
[[nodiscard]] std::expected<std::string, std::string> validate_text(std::string_view text, std::string_view label,
                                                      std::size_t max_characters, bool required);

// validate_text for a name (of a person, class, subject, hall, exam, file, institute): a name that
// holds a text direction control could show as another name in lists, cards and receipts, so it
// is refused with "VALIDATION: {label} cannot contain text direction control characters.".
[[nodiscard]] std::expected<std::string, std::string> validate_name(std::string_view text, std::string_view label,
                                                      std::size_t max_characters, bool required);

// "{label} cannot contain text direction control characters." when the name holds one (the
// uncoded form, for the account and settings texts); none otherwise.
[[nodiscard]] std::optional<std::string> direction_control_error(std::string_view name, std::string_view label);

// The text trimmed and cut to `max_characters` whole characters; what remains is not trimmed again.
std::string cut_text(std::string_view text, std::size_t max_characters);

// The profile name, trimmed and cut to 120 characters; "Name is required." when that leaves
// nothing, and direction_control_error's text for the label "Name".
[[nodiscard]] std::expected<std::string, std::string> required_name_text(std::string_view name);

// The text unchanged when it is a real date written exactly as "%Y-%m-%d" would write it;
// otherwise "VALIDATION: Invalid date.".
[[nodiscard]] std::expected<std::string, std::string> validate_date(std::string_view text);

// The parsed calling-code table ({"LK": "94", ...}) or the reason it cannot be read.
[[nodiscard]] const std::expected<Json, std::string>& calling_code_table();
// The region's calling code (exact, case-sensitive region) or none.
[[nodiscard]] std::optional<std::string> calling_code_for(const Json& table, std::string_view region);
// Whether the phone begins with "+" and the calling code.
[[nodiscard]] bool has_calling_code_prefix(std::string_view phone, std::string_view calling_code);

// The trimmed phone when it is empty (and not required), unchanged from `previous`, or "+" and 7 to
// 15 digits that begin with the calling code of `region`.
[[nodiscard]] std::expected<std::string, std::string> validate_phone(std::string_view phone, std::string_view region, bool required,
                                                       std::optional<std::string_view> previous = std::nullopt);

// The parsed currency table ({"LKR": 2, ...}) or the reason it cannot be read.
[[nodiscard]] const std::expected<Json, std::string>& currency_table();
// The minor digits of a currency code (exact, case-sensitive), or "VALIDATION: Choose a valid
// currency.".
[[nodiscard]] std::expected<int, std::string> currency_digits(std::string_view code);

// Whether a trimmed, lower-cased address has the shape every email check asks for: exactly one
// at-sign with something before it, a domain part with a full stop that neither begins nor ends
// it, and no Unicode white space anywhere. The checks differ only in their length limit and text.
[[nodiscard]] bool has_email_shape(std::string_view email);

// The member "email" trimmed and lower-cased, or "Enter a valid email address.": an account's
// address, at most 254 bytes once lower-cased (a teacher's or student's is limited in characters
// instead: validate_email_chars).
[[nodiscard]] std::expected<std::string, std::string> normalize_email_bytes(const Json& input);
// The same check of an email already read from the input.
[[nodiscard]] std::expected<std::string, std::string> normalize_email_text_bytes(std::string_view email);

}  // namespace quill
