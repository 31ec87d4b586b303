/*
 * Picks each folder from its XDG variable, then from HOME, taking a value only when it starts with
 * a slash, so unset and empty ones are passed over too. Nothing checks that the folder exists.
 */
#include "platform/paths.h"

#include <cstdlib>

namespace quill {
namespace {

[[nodiscard]] std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* home_suffix) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return std::filesystem::path(value);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / home_suffix;
  }
  return std::nullopt;
}

}  // namespace

AppFolders resolve_app_folders() {
  return AppFolders{xdg_dir("XDG_DATA_HOME", ".local/share"), xdg_dir("XDG_CACHE_HOME", ".cache")};
}

}  // namespace quill
