#include "fees/fee_inputs.h"

#include <limits>

#include "core/compact_json.h"
#include "core/input_messages.h"
#include "core/input_text.h"

namespace quill {
namespace {

std::unexpected<std::string> mismatch(std::string_view what, const Json& value, std::string_view expected) {
  return input_mismatch(what, value, expected);
}

bool fits_int64(const Json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  return value.is_number_integer();
}

std::expected<void, std::string> check_member(const Json& value, InputKind kind) {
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

std::optional<std::int64_t> integer_of(const Json& input, std::string_view name) {
  const auto member = input.find(name);
  if (member == input.end() || !member->is_number_integer()) return std::nullopt;
  return member->get<std::int64_t>();
}

}  // namespace

std::expected<void, std::string> check_payment_input_size(const Json& input) {
  if (compact_json(input).size() > kLargestPaymentInput) {
    return std::unexpected(std::string(kPaymentInputTooLarge));
  }
  return {};
}

std::expected<void, std::string> read_input(const Json& input, std::string_view record,
                                            std::span<const InputMember> members) {
  if (!input.is_object()) return mismatch("invalid type", input, "struct " + std::string(record));
  for (const InputMember& member : members) {
    const auto value = input.find(member.name);
    if (value == input.end()) continue;
    if (auto checked = check_member(*value, member.kind); !checked) return checked;
  }
  for (const InputMember& member : members) {
    if (member.required && !input.contains(member.name)) {
      return std::unexpected("VALIDATION: missing field `" + std::string(member.name) + "`");
    }
  }
  return {};
}

std::expected<Payment, std::string> read_payment(const Json& input) {
  static constexpr InputMember kMembers[] = {
      {"chargeId", InputKind::Text, true},       {"requestId", InputKind::Text, true},
      {"amountMinor", InputKind::Integer, true}, {"method", InputKind::Text, true},
      {"reference", InputKind::Text, false},     {"receivedOn", InputKind::OptionalText, false},
      {"reason", InputKind::Text, false},
  };
  if (auto checked = read_input(input, "Payment", kMembers); !checked) return std::unexpected(checked.error());
  Payment payment;
  payment.charge_id = string_member(input, "chargeId");
  payment.request_id = string_member(input, "requestId");
  payment.amount_minor = integer_of(input, "amountMinor").value_or(0);
  payment.method = string_member(input, "method");
  payment.reference = string_member(input, "reference");
  payment.received_on = optional_string_member(input, "receivedOn");
  payment.reason = string_member(input, "reason");
  return payment;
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
  for (const Json& id : input["studentIds"]) issue.student_ids.push_back(id.get<std::string>());
  issue.amount_minor = integer_of(input, "amountMinor");
  issue.reason = optional_string_member(input, "reason");
  return issue;
}

}  // namespace quill
