#include "bridge/command_json.h"

#include <algorithm>
#include <exception>

namespace quill {
namespace {

// A member name that valid JSON text cannot spell (the parser refuses ill-formed UTF-8), so a
// mark can never be confused with a member the page sent.
const std::string kRepeatMark = "\xFF" "repeated";

// Builds the value like the parser's own DOM builder, noting the names each object repeats.
class MarkingBuilder final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool value) override { return put(Json(value)); }
  bool number_integer(number_integer_t value) override { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t& /*text*/) override { return put(Json(value)); }
  bool string(string_t& value) override { return put(Json(std::move(value))); }
  bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }

  [[nodiscard]] bool start_object(std::size_t /*elements*/) override {
    if (!room_for_one_more()) return false;
    open_.push_back({place(Json::object()), {}});
    return true;
  }
  [[nodiscard]] bool key(string_t& name) override {
    Open& object = open_.back();
    if (object.value->contains(name) &&
        std::find(object.repeated.begin(), object.repeated.end(), name) == object.repeated.end()) {
      object.repeated.push_back(name);
    }
    key_ = std::move(name);
    return true;
  }
  [[nodiscard]] bool end_object() override {
    Open& object = open_.back();
    if (!object.repeated.empty()) (*object.value)[kRepeatMark] = object.repeated;
    open_.pop_back();
    return true;
  }
  [[nodiscard]] bool start_array(std::size_t /*elements*/) override {
    if (!room_for_one_more()) return false;
    open_.push_back({place(Json::array()), {}});
    return true;
  }
  [[nodiscard]] bool end_array() override {
    open_.pop_back();
    return true;
  }
  [[nodiscard]] bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    return false;
  }

  Json take() { return std::move(root_); }
  bool too_deep() const { return too_deep_; }

 private:
  struct Open {
    Json* value;
    std::vector<std::string> repeated;
  };

  // Puts a value where the parser is and answers where it now lives. A repeated member replaces
  // the earlier value, as the parser's own builder does.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back().value;
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    Json& slot = container[key_];
    slot = std::move(value);
    return &slot;
  }
  [[nodiscard]] bool room_for_one_more() {
    if (open_.size() < kDeepestCommandNesting) return true;
    too_deep_ = true;
    return false;
  }
  [[nodiscard]] bool put(Json value) {
    place(std::move(value));
    return true;
  }

  Json root_;
  std::vector<Open> open_;
  string_t key_;
  bool too_deep_ = false;
};

void strip_marks(Json& value) {
  if (value.is_object()) {
    value.erase(kRepeatMark);
    for (Json& member : value) strip_marks(member);
  } else if (value.is_array()) {
    for (Json& element : value) strip_marks(element);
  }
}

}  // namespace

Json parse_command_json(std::string_view text, bool* too_deep) {
  MarkingBuilder builder;
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text, &builder);
  } catch (const std::exception&) {
    parsed = false;
  }
  if (too_deep != nullptr) *too_deep = builder.too_deep();
  if (!parsed) return Json(Json::value_t::discarded);
  return builder.take();
}

std::vector<std::string> take_repeat_marks(Json& value) {
  std::vector<std::string> repeated;
  if (value.is_object()) {
    const auto mark = value.find(kRepeatMark);
    if (mark != value.end() && mark->is_array()) {
      for (const Json& name : *mark) {
        if (name.is_string()) repeated.push_back(name.get<std::string>());
      }
    }
  }
  strip_marks(value);
  return repeated;
}

}  // namespace quill
