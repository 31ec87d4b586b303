#pragma once
#include <string>
#include <string_view>

namespace quill {

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD (one per maximal subpart),
// so bytes from the database or the file system always become a valid JSON string.
std::string lossy_utf8(std::string_view text);

// Whether the text holds a character that reorders the text around it when shown: the embedding
// and override controls U+202A to U+202E and the isolates U+2066 to U+2069. The joiners U+200C and
// U+200D, which Sinhala spelling needs, are not among them.
[[nodiscard]] bool has_direction_control(std::string_view text);

// Whether the bytes are well-formed UTF-8 by the same rules, so lossy_utf8 would keep them as they are.
[[nodiscard]] bool well_formed_utf8(std::string_view text);

}  // namespace quill
