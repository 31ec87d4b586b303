/*
 * Checks page input before the academic operations use it. decode_record walks the input against a
 * RecordShape, finding each member's rule with rule_for and testing its value with check_member,
 * and answers the first failure it meets. The member readers below report no errors of their own,
 * so a caller that must refuse bad input decodes the record first.
 */
#include "academic/checks.h"

#include <algorithm>

#include "core/input_text.h"
#include "core/timestamp.h"
#include "db/field_checks.h"
#include "db/sql.h"

#include "core/input_messages.h"

namespace quill {
namespace {

std::unexpected<std::string> mismatch(const Json& value, std::string_view expected) {
  return input_mismatch("invalid type", value, expected);
}

[[nodiscard]] std::expected<void, std::string> check_member(const Json& value, const MemberRule& rule) {
  if (value.is_null() && rule.null_means_absent) return {};
  switch (rule.type) {
    case MemberType::Text:
      if (!value.is_string()) return mismatch(value, "a string");
      return {};
    case MemberType::Boolean:
      if (!value.is_boolean()) return mismatch(value, "a boolean");
      return {};
    case MemberType::TextList:
      if (!value.is_array()) return mismatch(value, "a sequence");
      for (const Json& element : value) {
        // The message describes the offending element, not the list: ["a", 3] is refused because
        // of the 3.
        if (!element.is_string()) return mismatch(element, "a string");
      }
      return {};
  }
  return {};
}

// Null means the shape does not list the name. The pointer leads into the array behind the shape's
// span, so it is valid only as long as that array.
const MemberRule* rule_for(const RecordShape& shape, std::string_view name) {
  const auto found = std::find_if(shape.members.begin(), shape.members.end(),
                                  [&](const MemberRule& rule) { return rule.name == name; });
  return found == shape.members.end() ? nullptr : &*found;
}

}  // namespace

std::expected<void, std::string> decode_record(const Repository& repository, const Json& input,
                                               const RecordShape& shape) {
  if (!input.is_object()) return mismatch(input, "struct " + std::string(shape.name));
  if (shape.refuse_repeated) {
    // A parsed object holds one value per name, so repeats come from the bridge's list. A repeated
    // name the shape does not list is passed over.
    for (const std::string& name : repository.repeated_input_members) {
      if (rule_for(shape, name) != nullptr) return std::unexpected("VALIDATION: duplicate field `" + name + "`");
    }
  }
  // Members in the order the reader meets them; the first mismatch decides.
  for (const auto& [name, value] : input.items()) {
    const MemberRule* rule = rule_for(shape, name);
    if (rule == nullptr) continue;
    if (auto checked = check_member(value, *rule); !checked) return checked;
  }
  // Missing members are looked for last, so a wrong type is reported ahead of a missing field.
  for (const MemberRule& rule : shape.members) {
    if (rule.required && !input.contains(rule.name)) {
      return std::unexpected("VALIDATION: missing field `" + std::string(rule.name) + "`");
    }
  }
  return {};
}

std::vector<std::string> text_list_member(const Json& input, std::string_view name) {
  std::vector<std::string> texts;
  if (!input.is_object()) return texts;
  const auto member = input.find(name);
  if (member == input.end() || !member->is_array()) return texts;
  for (const Json& element : *member) {
    // Elements that are not strings are dropped without an error; a TextList that decode_record
    // accepted has none.
    if (element.is_string()) texts.push_back(element.get<std::string>());
  }
  return texts;
}

bool has_member(const Json& input, std::string_view name) {
  if (!input.is_object()) return false;
  const auto member = input.find(name);
  return member != input.end() && !member->is_null();
}

std::expected<std::string, std::string> validate_email_chars(std::string_view text, bool required) {
  auto trimmed = validate_text(text, "Email", 254, required);
  if (!trimmed) return std::unexpected(trimmed.error());
  std::string email = lower_case(*trimmed);
  // A blank optional address ends here, because the shape test below is for an address that was
  // given.
  if (email.empty()) return email;
  if (!has_email_shape(email)) return std::unexpected(std::string("VALIDATION: Enter a valid email address."));
  return email;
}

std::string now_timestamp(const Repository& repository) { return rfc3339_utc(repository.clock->now()); }

}  // namespace quill
