// The page's command text as the bridge reads it. Any text is either discarded or parsed; once the
// repeat marks are taken off, the value is the one the library's own parser builds from the text
// (the last of repeated members kept), and nothing of the marks is left in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/command_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bool too_deep = false;
  quill::Json value = quill::parse_command_json(text, &too_deep);
  if (value.is_discarded()) return 0;
  if (too_deep) std::abort();  // a text refused for its nesting must not come back as a value
  (void)quill::take_repeat_marks(value);
  if (value != quill::Json::parse(text, nullptr, false)) std::abort();
  // A mark left behind would be a member name of invalid UTF-8, which strict output refuses.
  try {
    (void)value.dump();
  } catch (const quill::Json::type_error&) {
    std::abort();
  }
  return 0;
}
