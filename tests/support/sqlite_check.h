#pragma once
#include <filesystem>
#include <string>

namespace quill::testing {

// The result of PRAGMA quick_check on a database file ("ok" for a sound file).
std::string quick_check(const std::filesystem::path& file);

}  // namespace quill::testing
