#pragma once
// Typed fee inputs: a member missing or of the wrong JSON type refuses the whole input before
// anything is read or written, in the words of the record reader ("missing field `chargeId`",
// "invalid type: null, expected a string").
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quill {

enum class InputKind {
  Text,          // a JSON string
  OptionalText,  // a JSON string, or null for "not given"
  Integer,       // a JSON integer within the signed 64-bit range
  OptionalInteger,
  TextList,  // an array of JSON strings
};

struct InputMember {
  std::string_view name;
  InputKind kind;
  bool required;
};

// Success when the input is an object whose listed members have their kinds; "VALIDATION: " and
// the first mismatch otherwise (wrong types in member order, then missing members).
[[nodiscard]] std::expected<void, std::string> read_input(const Json& input, std::string_view record,
                                            std::span<const InputMember> members);

// A payment keeps its whole input (to tell a retry from a different request), so an input no real
// payment comes near is refused before anything is read, billed or stored.
inline constexpr std::size_t kLargestPaymentInput = 16'384;
inline constexpr std::string_view kPaymentInputTooLarge = "VALIDATION: Payment details are too large.";
[[nodiscard]] std::expected<void, std::string> check_payment_input_size(std::string_view payload);

// `Payment`, the input of recordPayment.
struct Payment {
  std::string charge_id;
  std::string request_id;
  std::int64_t amount_minor = 0;
  std::string method;
  std::string reference;
  std::optional<std::string> received_on;
  std::string reason;
};

// What the payment core takes, read and checked where recordPayment or recordMonthlyPayment
// enters. The reference and the received date are refused only after the charge and the amount
// are looked at, so their answers wait here until then.
struct PaymentRequest {
  Payment payment;      // the members as sent
  std::string payload;  // the whole request as compact JSON: stored, and what a retry must match
  std::expected<std::string, std::string> reason;     // trimmed, at most 500 characters
  std::expected<std::string, std::string> reference;  // trimmed, at most 200 characters
  std::expected<void, std::string> received_on;       // "Invalid date." for a date sent that is none
};

// recordPayment's input: its size, its members' types (wrong types in member order, then missing
// members), the request identifier, then the reason.
[[nodiscard]] std::expected<PaymentRequest, std::string> read_payment_request(const Json& input);
// The same members of recordMonthlyPayment's input, which names no charge (the operation finds or
// makes it and sets `charge_id`): `payload` is the input as compact JSON, its size checked, and
// `reason` its read_reason, both read already.
[[nodiscard]] std::expected<PaymentRequest, std::string> read_payment_members(const Json& input, std::string payload,
                                                                std::expected<std::string, std::string> reason);

// The member "reason" trimmed, at most 500 characters; the empty text when it is missing or no text.
[[nodiscard]] std::expected<std::string, std::string> read_reason(const Json& input);
// The reason when one is needed: "VALIDATION: Reason is required." for an empty one.
[[nodiscard]] std::expected<void, std::string> require_reason(const std::expected<std::string, std::string>& reason);

// `Issue`, the input of previewCharges and issueCharges.
struct Issue {
  std::string class_id;
  std::string month;
  std::vector<std::string> student_ids;
  std::optional<std::int64_t> amount_minor;
  std::optional<std::string> reason;
};
[[nodiscard]] std::expected<Issue, std::string> read_issue(const Json& input);

}  // namespace quill
