#pragma once
// Random version-4 UUIDs from the operating system's secure random source.
#include <string>

namespace quill {

// 36 lower-case hyphenated characters, e.g. "1b4e28ba-2fa1-41d2-883f-0016d3cca427".
std::string new_uuid_v4();

}  // namespace quill
