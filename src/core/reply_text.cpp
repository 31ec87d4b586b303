#include "core/reply_text.h"

namespace quill {
namespace {

constexpr std::uint64_t kJsonTextSubtype = 0x4a;

}  // namespace

Json json_text_reply(std::vector<std::uint8_t> text) { return Json::binary(std::move(text), kJsonTextSubtype); }

bool is_json_text_reply(const Json& value) {
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kJsonTextSubtype;
}

std::string reply_json_text(const Json& value) {
  if (!is_json_text_reply(value)) return value.dump();
  const auto& bytes = value.get_binary();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Json reply_value(const Json& value) {
  if (!is_json_text_reply(value)) return value;
  const auto& bytes = value.get_binary();
  return Json::parse(bytes.begin(), bytes.end());
}

std::string reply_envelope(const OpResult& result) {
  if (!result) return Json{{"error", result.error()}}.dump();
  if (!is_json_text_reply(*result)) return "{\"ok\":" + result->dump() + "}";
  const auto& bytes = result->get_binary();
  std::string envelope;
  envelope.reserve(bytes.size() + 7);
  envelope += "{\"ok\":";
  envelope.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  envelope += '}';
  return envelope;
}

}  // namespace quill
