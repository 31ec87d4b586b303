#pragma once
// An operation's value as the page receives it: read out of the reply the bridge sends, so a test
// sees the bytes of a reply written as text exactly as the page does.
#include <string>

#include "core/reply_text.h"
#include "core/result.h"

namespace quill::testing {

// The value's JSON text inside {"ok":…}.
inline std::string page_text(const Json& value) {
  const std::string envelope = reply_envelope(OpResult(value));
  constexpr std::string::size_type kOpen = sizeof("{\"ok\":") - 1;
  return envelope.substr(kOpen, envelope.size() - kOpen - 1);
}

// The value as the page parses it; a value carried as a tree is the tree itself.
inline Json page_value(const Json& value) { return is_json_text_reply(value) ? Json::parse(page_text(value)) : value; }

}  // namespace quill::testing
