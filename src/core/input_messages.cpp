/*
 * Words the refusal for a JSON value of the wrong type. input_mismatch puts the description of the
 * value between what went wrong and what was expected, and returns it ready to be an std::expected
 * error.
 */
#include "core/input_messages.h"

#include "core/compact_json.h"

namespace quill {

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      // A plain dump() throws on invalid UTF-8, so text from input goes through compact_json,
      // which also adds the quotes.
      return "string " + compact_json(value);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::unexpected<std::string> input_mismatch(std::string_view what, const Json& value, std::string_view expected) {
  return std::unexpected("VALIDATION: " + std::string(what) + ": " + describe_json_value(value) + ", expected " +
                         std::string(expected));
}

}  // namespace quill
