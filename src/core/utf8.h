#pragma once
#include <string>
#include <string_view>

namespace quill {

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD (one per maximal subpart),
// so bytes from the database or the file system always become a valid JSON string.
std::string lossy_utf8(std::string_view text);

// Whether the bytes are well-formed UTF-8 by the same rules, so lossy_utf8 would keep them as they are.
bool well_formed_utf8(std::string_view text);

}  // namespace quill
