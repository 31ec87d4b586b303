/*
 * Turns the JSON input of the payment and charge-issuing operations into typed structs, or into
 * one error text. A table of members drives read_input, which settles types and presence first, so
 * the code after it can pull values out without testing their types again. Both payment entries
 * meet in read_payment_with and differ in whether chargeId is in the table and in who supplies the
 * payload text and the reason. The reference and date results travel inside PaymentRequest, and
 * record_payment decides when to raise them.
 */
#include "fees/fee_inputs.h"

#include <limits>

#include "core/compact_json.h"
#include "core/input_messages.h"
#include "core/input_text.h"
#include "core/json_integer.h"
#include "db/field_checks.h"

namespace quill {
namespace {

std::unexpected<std::string> mismatch(std::string_view what, const Json& value, std::string_view expected) {
  return input_mismatch(what, value, expected);
}


// An optional kind lets null through and otherwise falls into the plain kind below it, so both
// share one type test and one message.
[[nodiscard]] std::expected<void, std::string> check_member(const Json& value, InputKind kind) {
  switch (kind) {
    case InputKind::OptionalText:
      if (value.is_null()) return {};
      [[fallthrough]];
    case InputKind::Text:
      if (!value.is_string()) return mismatch("invalid type", value, "a string");
      return {};
    case InputKind::OptionalInteger:
      if (value.is_null()) return {};
      [[fallthrough]];
    case InputKind::Integer:
      // is_number_integer is also true for unsigned numbers, so the range test has to come first:
      // 9223372036854775808 is an integer but one above the i64 limit. A value such as 1.5 gets
      // past this line and is refused by the next as a wrong type.
      if (value.is_number_unsigned() && !fits_int64(value)) return mismatch("invalid value", value, "i64");
      if (!value.is_number_integer()) return mismatch("invalid type", value, "i64");
      return {};
    case InputKind::TextList:
      if (!value.is_array()) return mismatch("invalid type", value, "a sequence");
      for (const Json& element : value) {
        if (!element.is_string()) return mismatch("invalid type", element, "a string");
      }
      return {};
  }
  return {};
}


}  // namespace

std::expected<void, std::string> check_payment_input_size(std::string_view payload) {
  // The limit itself is accepted: 16384 bytes pass, 16385 are refused.
  if (payload.size() > kLargestPaymentInput) {
    return std::unexpected(std::string(kPaymentInputTooLarge));
  }
  return {};
}

std::expected<void, std::string> read_input(const Json& input, std::string_view record,
                                            std::span<const InputMember> members) {
  if (!input.is_object()) return mismatch("invalid type", input, "struct " + std::string(record));
  for (const InputMember& member : members) {
    const auto value = input.find(member.name);
    // An absent member is left to the second loop. A member sent as null is present, so a required
    // text sent as null is refused for its type and not as missing.
    if (value == input.end()) continue;
    if (auto checked = check_member(*value, member.kind); !checked) return checked;
  }
  // A second pass lets a wrong type outrank a missing member: {"amountMinor":"5"} is refused for
  // the type of amountMinor although chargeId, earlier in the table, is missing.
  for (const InputMember& member : members) {
    if (member.required && !input.contains(member.name)) {
      return std::unexpected("VALIDATION: missing field `" + std::string(member.name) + "`");
    }
  }
  return {};
}

namespace {

// The payment members; recordMonthlyPayment's input holds all but the first.
constexpr InputMember kPaymentMembers[] = {
    {"chargeId", InputKind::Text, true},       {"requestId", InputKind::Text, true},
    {"amountMinor", InputKind::Integer, true}, {"method", InputKind::Text, true},
    {"reference", InputKind::Text, false},     {"receivedOn", InputKind::OptionalText, false},
    {"reason", InputKind::Text, false},
};

[[nodiscard]] std::expected<PaymentRequest, std::string> read_payment_with(const Json& input, std::string payload,
                                                             std::span<const InputMember> members,
                                                             std::expected<std::string, std::string> reason) {
  if (auto checked = read_input(input, "Payment", members); !checked) return std::unexpected(checked.error());
  PaymentRequest request;
  Payment& payment = request.payment;
  payment.charge_id = string_member(input, "chargeId");
  payment.request_id = string_member(input, "requestId");
  // Zero stands in when no value comes back; record_payment refuses amounts of zero or less.
  payment.amount_minor = int64_member(input, "amountMinor").value_or(0);
  payment.method = string_member(input, "method");
  payment.reference = string_member(input, "reference");
  payment.received_on = optional_string_member(input, "receivedOn");
  payment.reason = string_member(input, "reason");
  // The identifier is checked here but used as received.
  if (auto checked = validate_text(payment.request_id, "Request ID", 120, true); !checked) {
    return std::unexpected(checked.error());
  }
  if (!reason) return std::unexpected(reason.error());
  request.reason = std::move(reason);
  request.reference = validate_text(payment.reference, "Reference", 200, false);
  // received_on starts out as success, so a request without a date keeps that state and
  // record_payment fills in the current day.
  if (payment.received_on) {
    if (auto date = validate_date(*payment.received_on); !date) request.received_on = std::unexpected(date.error());
  }
  request.payload = std::move(payload);
  return request;
}

}  // namespace

std::expected<PaymentRequest, std::string> read_payment_request(const Json& input) {
  // The size is measured on the compact text, before the members are looked at.
  std::string payload = compact_json(input);
  if (auto sized = check_payment_input_size(payload); !sized) return std::unexpected(sized.error());
  // read_reason runs before the member types are checked, but its result is looked at only
  // afterwards, so a reason of the wrong type is still answered as a type mismatch.
  return read_payment_with(input, std::move(payload), kPaymentMembers, read_reason(input));
}

std::expected<PaymentRequest, std::string> read_payment_members(const Json& input, std::string payload,
                                                                std::expected<std::string, std::string> reason) {
  // Dropping the first entry removes chargeId, which works only while chargeId stays first in the
  // table.
  return read_payment_with(input, std::move(payload), std::span(kPaymentMembers).subspan(1), std::move(reason));
}

std::expected<std::string, std::string> read_reason(const Json& input) {
  return validate_text(string_member(input, "reason"), "Reason", 500, false);
}

std::expected<void, std::string> require_reason(const std::expected<std::string, std::string>& reason) {
  // A reason that already failed keeps its own error; only one that was read and came out empty
  // gets the "required" text.
  if (!reason) return std::unexpected(reason.error());
  if (reason->empty()) return std::unexpected(std::string("VALIDATION: Reason is required."));
  return {};
}

std::expected<Issue, std::string> read_issue(const Json& input) {
  static constexpr InputMember kMembers[] = {
      {"classId", InputKind::Text, true},         {"month", InputKind::Text, true},
      {"studentIds", InputKind::TextList, true},  {"amountMinor", InputKind::OptionalInteger, false},
      {"reason", InputKind::OptionalText, false},
  };
  if (auto checked = read_input(input, "Issue", kMembers); !checked) return std::unexpected(checked.error());
  Issue issue;
  issue.class_id = string_member(input, "classId");
  issue.month = string_member(input, "month");
  // read_input has established that the member exists and holds only strings, which the lookup on
  // a const object and the conversion both rely on. Order and duplicates are kept as sent.
  for (const Json& id : input["studentIds"]) issue.student_ids.push_back(id.get<std::string>());
  issue.amount_minor = int64_member(input, "amountMinor");
  issue.reason = optional_string_member(input, "reason");
  return issue;
}

}  // namespace quill
