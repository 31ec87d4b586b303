#pragma once
// Random version-4 UUIDs from the operating system's secure random source, and the one reading
// of a UUID written by someone else.
#include <optional>
#include <string>
#include <string_view>

namespace quill {

// 36 lower-case hyphenated characters, e.g. "1b4e28ba-2fa1-41d2-883f-0016d3cca427".
std::string new_uuid_v4();

// The lower-case hyphenated form of a UUID written in one of its four usual forms (hyphenated,
// 32 bare digits, in braces, or after "urn:uuid:"), in either letter case; none for anything else.
[[nodiscard]] std::optional<std::string> canonical_uuid(std::string_view text);

}  // namespace quill
